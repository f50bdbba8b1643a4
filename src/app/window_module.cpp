// The window module's loader; see window_module.h.
#include "app/window_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/system_error.h"
#include "base/unique_fd.h"

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U  // kernels from 6.3 on: a memory file whose contents may be run
#endif

namespace quill {
namespace {

int refused(const std::string& why) {
  std::fprintf(stderr, "could not start Quillomere: the window could not be loaded: %s\n", why.c_str());
  return 1;
}

}  // namespace

int run_window_module(std::span<const unsigned char> module, const std::vector<std::string>& args) {
  if (module.empty()) return refused("this build carries no window module");
  // Kernels before 6.3 refuse the flag that asks for an executable memory file;
  // their memory files are executable anyway.
  UniqueFd fd(::memfd_create("quillomere-window", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC));
  if (fd.get() < 0 && errno == EINVAL) fd.reset(::memfd_create("quillomere-window", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd.get() < 0) return refused(errno_text(errno));
  for (std::span<const unsigned char> rest = module; !rest.empty();) {
    ssize_t n = ::write(fd.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      return refused(errno_text(err));
    }
    rest = rest.subspan(static_cast<size_t>(n));
  }
  // Nothing changes the module once it is loaded.
  (void)::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  std::string path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd.get());
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return refused(why != nullptr ? why : "unknown failure");
  }
  // The descriptor stays open for the life of the process: this path is also
  // how a debugger or the sanitizers' symboliser reads the module's symbols.
  (void)fd.release();
  auto* entry = reinterpret_cast<WindowEntry*>(::dlsym(handle, kWindowEntryName));
  if (entry == nullptr) return refused(std::string("the module has no ") + kWindowEntryName);
  // Never unloaded: the window's threads run until the process ends.
  return entry(&args);
}

}  // namespace quill
