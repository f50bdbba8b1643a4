// The gate that counts the window's calls in flight; see call_gate.h. A lifetime rule small enough to test on its
// own, without a window.
#include "platform/call_gate.h"

namespace quill {

CallGate::Ticket::~Ticket() {
  gate_->leave();
}

std::shared_ptr<const CallGate::Ticket> CallGate::enter() {
  {
    MutexLock hold(mutex_);
    if (!open_) return nullptr;
    ++in_flight_;
  }
  return std::make_shared<const Ticket>(shared_from_this());
}

bool CallGate::open() const {
  MutexLock hold(mutex_);
  return open_;
}

void CallGate::close_and_wait() {
  MutexLock hold(mutex_);
  open_ = false;
  while (in_flight_ > 0) hold.wait(ended_);
}

size_t CallGate::in_flight() const {
  MutexLock hold(mutex_);
  return in_flight_;
}

void CallGate::leave() {
  {
    MutexLock hold(mutex_);
    --in_flight_;
  }
  ended_.notify_all();
}

}  // namespace quill
