// The cost of one unlock (dominated by Argon2id at the costs a new vault
// stores: 19,456 KiB, two passes, one lane) and of judging a 64-character
// passphrase while the person types.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "vault/key_wrap.h"
#include "vault/passphrase_judge.h"
#include "vault/unlock.h"
#include "vault/vault_file.h"
#include "vault/vault_ops.h"

namespace {

constexpr const char* kPassphrase = "lantern quarry velvet mosaic";

// Each call builds a complete vault in a new temporary folder, with the same database key wrapped
// twice, once under the passphrase and once under the recovery key. Any failure aborts, so no
// benchmark runs on half a vault. The caller has to remove the folder.
std::filesystem::path make_vault_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillomere-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  // mkdtemp writes the chosen letters over the X's inside pattern, so the path can only be taken
  // from it after the call.
  const std::filesystem::path folder = pattern;
  quill::DatabaseKey db_key;
  quill::WrapKey recovery;
  unsigned char salt[quill::kSaltBytes] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  quill::Vault vault;
  vault.settings = {quill::kNewVaultMemoryKib, quill::kNewVaultIterations, quill::kNewVaultParallelism};
  auto kek = quill::derive_key(kPassphrase, salt, vault.settings);
  vault.passphrase = *quill::wrap_key(*kek, db_key, quill::kPassphraseSlotLabel, salt);
  vault.recovery = *quill::wrap_key(recovery, db_key, quill::kRecoverySlotLabel, {});
  if (!quill::write_vault_file(folder, vault).ok()) std::abort();
  return folder;
}

void BM_UnlockWithPassphrase(benchmark::State& state) {
  // The folder is made before the loop, which keeps the derivation and the file write of the
  // set-up out of the timing.
  const std::filesystem::path folder = make_vault_folder();
  for (auto _ : state) {
    auto key = quill::unlock_with_passphrase(folder, kPassphrase);
    if (!key.ok()) state.SkipWithError("the unlock failed");
    benchmark::DoNotOptimize(key);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_UnlockWithPassphrase)->Unit(benchmark::kMillisecond);

void BM_JudgeSixtyFourCharacters(benchmark::State& state) {
  const std::string passphrase = "correct-horse-battery-staple-lantern-quarry-velvet-mosaic-orbit1";
  // The benchmark's name promises 64 characters, so an edit that changes the length stops the run.
  if (passphrase.size() != 64) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(quill::judge_passphrase(passphrase));
}
BENCHMARK(BM_JudgeSixtyFourCharacters)->Unit(benchmark::kMicrosecond);

}  // namespace
