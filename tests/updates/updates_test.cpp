// Updates against a loopback HTTP server with packages signed by Debian's
// minisign tool and the test key pair under tests/fixtures/updates.
#include "updates/updates.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "support/fake_platform.h"
#include "updates/loopback_http.h"

namespace quill {
namespace {

using testing::LoopbackHttp;
using testing::TestApp;
namespace fs = std::filesystem;

// The fixtures' folder: QUILLOMERE_TEST_DATA when set (ctest sets it), else the
// one the build was configured with, so the binary also runs on its own.
fs::path fixtures() {
  // A variable that is set but empty counts as unset.
  const char* env = std::getenv("QUILLOMERE_TEST_DATA");
  return fs::path(env != nullptr && *env != '\0' ? env : QUILLOMERE_TEST_FIXTURES) / "updates";
}

std::string base64(const std::string& bytes) {
  // The length macro counts the closing NUL that libsodium writes: three bytes need 5, four
  // characters and the NUL. The resize below drops it, or it would become part of the string.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// The whole .pub file is encoded, not just its key line, since that is the form
// read_minisign_pubkey and UpdateSource take here.
std::string pubkey(const std::string& name) {
  return base64(testing::read_file(fixtures() / (name + ".pub")));
}

// Signs `file` with the named test key; `legacy` makes a plain (not prehashed)
// signature. Answers the base64 of the .minisig file.
std::string sign(const fs::path& file, const std::string& key, bool legacy) {
  // The signature stays beside the signed file, where a test can read it again and alter it.
  const fs::path sig = file.string() + ".minisig";
  std::vector<std::string> argv = {"minisign", "-S",          "-s", (fixtures() / (key + ".key")).string(),
                                   "-m",       file.string(), "-x", sig.string(),
                                   "-t",       "test release"};
  if (legacy) argv.push_back("-l");
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> raw;
    // execvp wants a null-terminated array of writable pointers. These point into `argv`, which
    // must stay unchanged until the call.
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    // The tool's output stays out of the test log, and its standard input is at its end from the
    // start.
    int devnull = ::open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execvp("minisign", raw.data());
    // Reached only when execvp fails, as when minisign is not installed. _exit skips the exit
    // handlers and buffered output copied from the test process, and 127 fails the expectation
    // below.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
  // function that answers a string.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "minisign failed";
  return base64(testing::read_file(sig));
}

std::vector<unsigned char> bytes_of(const std::string& s) {
  return {s.begin(), s.end()};
}

// Each pair is compared both ways round, so the table needs only one order of it, and a comparison
// that is not symmetric fails.
TEST(UpdatesVersion, ComparesAsSemanticVersions) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // The pre-release rows hold the less obvious rules: rc.2 comes before rc.10 because numbers
  // compare as numbers, where text would put "10" first; a number comes before a word; and a
  // longer list wins when the shorter one is its beginning. Build metadata after "+" does not
  // count.
  const Case cases[] = {
      {"0.6.0", "0.6.0", 0},
      {"0.6.1", "0.6.0", 1},
      {"0.7.0", "0.6.9", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.10.0", "0.9.0", 1},
      {"v0.6.0", "0.6.0", 0},
      {"0.6.0-beta", "0.6.0", -1},
      {"0.6.0-alpha", "0.6.0-beta", -1},
      {"0.6.0-rc.2", "0.6.0-rc.10", -1},
      {"0.6.0-1", "0.6.0-alpha", -1},
      {"0.6.0+build.5", "0.6.0", 0},
      {"0.6.0-rc.1", "0.6.0-rc.1.1", -1},
  };
  for (const Case& c : cases) {
    auto a = parse_semver(c.a);
    auto b = parse_semver(c.b);
    ASSERT_TRUE(a.ok() && b.ok()) << c.a << " " << c.b;
    EXPECT_EQ(compare_semver(*a, *b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(compare_semver(*b, *a), -c.order) << c.b << " vs " << c.a;
  }
  // Too few or too many parts, letters, a leading zero, an empty pre-release and an empty middle
  // part are all errors, not versions read in part.
  for (const char* bad : {"", "0.6", "0.6.0.1", "a.b.c", "01.2.3", "0.6.0-", "0..1"}) {
    EXPECT_FALSE(parse_semver(bad).ok()) << bad;
  }
}

// read_manifest has three outcomes: a release, an empty optional when there is nothing newer, and
// an error. A caller must look at ok() before has_value().
TEST(UpdatesManifest, ReadsTheReleaseForThisPlatformWhenNewer) {
  const std::string manifest = R"({"version":"0.7.0","notes":"Faster reading.","pub_date":"2026-07-01T00:00:00Z",
    "platforms":{"linux-x86_64":{"url":"https://example.invalid/q","signature":"c2ln"}}})";
  auto newer = read_manifest(manifest, "0.6.0", "linux-x86_64");
  ASSERT_TRUE(newer.ok()) << newer.error();
  ASSERT_TRUE(newer->has_value());
  EXPECT_EQ((*newer)->version, "0.7.0");
  EXPECT_EQ((*newer)->notes, "Faster reading.");
  EXPECT_EQ((*newer)->url, "https://example.invalid/q");

  auto same = read_manifest(manifest, "0.7.0", "linux-x86_64");
  ASSERT_TRUE(same.ok());
  EXPECT_FALSE(same->has_value());

  // The running version is older here, so the missing platform is what decides, and it is an error
  // rather than "nothing newer".
  auto other = read_manifest(manifest, "0.6.0", "linux-aarch64");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "the release manifest has no package for linux-aarch64");

  // In turn: not JSON, JSON but not an object, no version, and a version that does not parse.
  for (const char* bad : {"not json", "[]", R"({"notes":"x"})", R"({"version":"seven"})"}) {
    EXPECT_FALSE(read_manifest(bad, "0.6.0", "linux-x86_64").ok()) << bad;
  }
}

// The parameter is the `legacy` flag of sign(), so the same checks run over both kinds of
// signature.
class UpdatesSigned : public ::testing::TestWithParam<bool> {};

TEST_P(UpdatesSigned, VerifiesWhatTheKeySignedAndNothingElse) {
  testing::TempDir dir;
  const std::string data = "#!/bin/sh\necho version 0.7.0\n";
  testing::write_file(dir / "package", data);
  const std::string sig = sign(dir / "package", "test", GetParam());
  auto key = read_minisign_pubkey(pubkey("test"));
  ASSERT_TRUE(key.ok()) << key.error();
  auto other = read_minisign_pubkey(pubkey("other"));
  ASSERT_TRUE(other.ok());

  EXPECT_TRUE(verify_minisign(*key, sig, bytes_of(data)).ok());
  // One added space is enough to fail, and the sentence differs from the wrong key's below, so the
  // two causes can be told apart.
  Status tampered = verify_minisign(*key, sig, bytes_of(data + " "));
  ASSERT_FALSE(tampered.ok());
  EXPECT_EQ(tampered.error(), "the package's signature does not verify");
  Status wrong_key = verify_minisign(*other, sig, bytes_of(data));
  ASSERT_FALSE(wrong_key.ok());
  EXPECT_EQ(wrong_key.error(), "the package was signed with a different key");

  // Swapping the trusted comment breaks the global signature.
  auto file = testing::read_file(dir / "package.minisig");
  // The leading newline keeps the search from matching inside the "untrusted comment: " line. When
  // nothing is found, npos + 1 wraps to 0, which the assertion below catches.
  const size_t at = file.find("\ntrusted comment: ") + 1;
  ASSERT_NE(at, 0u);
  // "trusted comment: " is 17 characters, so the x lands at the start of the comment's own text:
  // "test release" becomes "xtest release". The package's bytes are unchanged.
  file.insert(at + 17, "x");
  EXPECT_FALSE(verify_minisign(*key, base64(file), bytes_of(data)).ok());
}

INSTANTIATE_TEST_SUITE_P(PrehashedAndLegacy, UpdatesSigned, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Legacy" : "Prehashed"; });

// One installed program at 0.6.0 and a server to update it from. A test calls publish() to set
// what the server offers and found() for the state that updates_check and updates_install share.
// `exe` is built from the folder in `t`, so `t` must stay declared before it.
struct Rig {
  TestApp t;
  LoopbackHttp server;
  fs::path exe;
  int restarts = 0;

  std::unique_ptr<FoundUpdate> found(bool endpoint = true, const std::string& key = "test") {
    UpdateSource s;
    // Without an endpoint the list stays empty, which is how a build with no update address looks.
    if (endpoint) s.endpoints = {server.url("/latest.json")};
    s.pubkey = pubkey(key);
    s.current_version = "0.6.0";
    s.platform_key = "linux-x86_64";
    s.executable = exe;
    // Counts instead of restarting. It holds `this`, so the rig must outlive every FoundUpdate
    // made from it.
    s.restart = [this] { ++restarts; };
    return std::make_unique<FoundUpdate>(s);
  }
  Rig() : exe(t.dir / "quillomere") { testing::write_file(exe, "old executable"); }

  // Signing with a key other than the one found() trusts makes a release that is offered but must
  // not install.
  void publish(const std::string& version, const std::string& package, const std::string& signing_key,
               std::optional<std::string> notes = std::nullopt) {
    testing::write_file(t.dir / "package", package);
    const std::string sig = sign(t.dir / "package", signing_key, false);
    // Each version has its own path, while the manifest below has one, so a later publish replaces
    // the offer and leaves earlier packages served.
    server.put("/q-" + version, package);
    nlohmann::json m = {{"version", version},
                        {"notes", notes ? nlohmann::json(*notes) : nlohmann::json(nullptr)},
                        {"platforms", {{"linux-x86_64", {{"url", server.url("/q-" + version)}, {"signature", sig}}}}}};
    server.put("/latest.json", m.dump());
  }
};

TEST(Updates, WithoutAnEndpointAnswersNotSetUpAndAsksNobody) {
  Rig r;
  auto found = r.found(false);
  auto check = updates_check(*r.t.app, *found);
  ASSERT_TRUE(check.ok());
  EXPECT_EQ(ReplyJson(*check).dump(), R"({"state":"not_set_up"})");
  // The server counts even requests it answers with 404, so zero means none reached it.
  EXPECT_EQ(r.server.requests(), 0);
}

TEST(Updates, NewerVersionIsFoundAndTheSameIsNot) {
  Rig r;
  auto found = r.found();
  r.publish("0.7.0", "new executable", "test", "Faster reading.");
  auto check = updates_check(*r.t.app, *found);
  ASSERT_TRUE(check.ok()) << check.error();
  EXPECT_EQ(ReplyJson(*check).dump(), R"({"state":"available","version":"0.7.0","notes":"Faster reading."})");

  // Equal to the rig's current version, so there is nothing to offer.
  r.publish("0.6.0", "same executable", "test");
  check = updates_check(*r.t.app, *found);
  ASSERT_TRUE(check.ok()) << check.error();
  EXPECT_EQ(ReplyJson(*check).dump(), R"({"state":"up_to_date"})");
  // The up-to-date answer forgot the release found before.
  Status install = updates_install(*r.t.app, *found);
  ASSERT_FALSE(install.ok());
  EXPECT_EQ(install.error(), "check for updates first");
}

TEST(Updates, ReleaseWithoutNotesAnswersNull) {
  Rig r;
  auto found = r.found();
  r.publish("0.6.1", "x", "test");
  auto check = updates_check(*r.t.app, *found);
  ASSERT_TRUE(check.ok());
  EXPECT_EQ(ReplyJson(*check).dump(), R"({"state":"available","version":"0.6.1","notes":null})");
}

TEST(Updates, CheckFailuresKeepTheirSentences) {
  Rig r;
  auto found = r.found();
  auto missing = updates_check(*r.t.app, *found);  // nothing published: 404
  ASSERT_FALSE(missing.ok());
  // rfind from position 0 tests for a prefix; the rest of the sentence depends on how the request
  // failed.
  EXPECT_EQ(missing.error().rfind("could not check for updates: ", 0), 0u) << missing.error();

  r.server.put("/latest.json", "garbage");
  auto garbage = updates_check(*r.t.app, *found);
  ASSERT_FALSE(garbage.ok());
  EXPECT_EQ(garbage.error(), "could not check for updates: the release manifest is not a JSON object");

  // The server still serves the garbage manifest, so the different opening of this error shows
  // that the key is judged before the manifest is.
  UpdateSource bad_key = found->source();
  bad_key.pubkey = "bm90IGEga2V5";
  FoundUpdate broken(bad_key);
  auto unbuilt = updates_check(*r.t.app, broken);
  ASSERT_FALSE(unbuilt.ok());
  EXPECT_EQ(unbuilt.error().rfind("could not start the update check: ", 0), 0u) << unbuilt.error();
}

TEST(Updates, InstallReplacesTheExecutableAndRestarts) {
  Rig r;
  auto found = r.found();
  r.publish("0.7.0", "new executable", "test");
  // The check must come first: it stores the release in `found`, and the install takes it from
  // there.
  ASSERT_TRUE(updates_check(*r.t.app, *found).ok());
  Status s = updates_install(*r.t.app, *found);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(testing::read_file(r.exe), "new executable");
  // The old file was written without an execute bit, so the install must have set it.
  EXPECT_EQ(fs::status(r.exe).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(r.restarts, 1);
  // Nothing is left beside the executable.
  int entries = 0;
  // The folder also holds the package and signature that publish() wrote, so only names with the
  // update's own mark are counted.
  for (const auto& e : fs::directory_iterator(r.t.dir.path()))
    entries += e.path().filename().string().find(".update-") != std::string::npos;
  EXPECT_EQ(entries, 0);
}

TEST(Updates, BadSignatureIsRefusedWithNothingReplaced) {
  Rig r;
  auto found = r.found();
  r.publish("0.7.0", "evil executable", "other");
  // The check succeeds although the signature is wrong: it only reads the manifest, and the
  // package is verified at install.
  ASSERT_TRUE(updates_check(*r.t.app, *found).ok());
  Status s = updates_install(*r.t.app, *found);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "could not install the update: the package was signed with a different key");
  EXPECT_EQ(testing::read_file(r.exe), "old executable");
  EXPECT_EQ(r.restarts, 0);
  // The release is not put back: a new check is needed.
  Status again = updates_install(*r.t.app, *found);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "check for updates first");
}

TEST(Updates, BrokenLockAnswersBusy) {
  Rig r;
  auto found = r.found();
  // Both commands need this lock, and each must answer with a sentence when it is broken instead
  // of throwing.
  found->found().TEST_mark_broken();
  r.publish("0.7.0", "x", "test");
  auto check = updates_check(*r.t.app, *found);
  ASSERT_FALSE(check.ok());
  EXPECT_EQ(check.error(), "Quillomere is busy");
  Status install = updates_install(*r.t.app, *found);
  ASSERT_FALSE(install.ok());
  EXPECT_EQ(install.error(), "Quillomere is busy");
}

TEST(Updates, CommandsRunAsynchronouslyThroughTheTable) {
  Rig r;
  // The dispatch below passes no FoundUpdate, so the command has to find the one the App manages.
  r.t.app->manage<FoundUpdate>(r.found(false)->source());
  // Set before the dispatch, since the fake otherwise runs the task at once and the answer would
  // arrive during the call.
  r.t.platform->queue_async = true;
  CommandTable table = build_command_table();
  std::vector<Answer> answers;
  ASSERT_TRUE(dispatch_command(*r.t.app, table, "updates_check", nlohmann::json::object(),
                               [&](Answer a) { answers.push_back(std::move(a)); }));
  EXPECT_TRUE(answers.empty());  // not answered on the calling thread
  // Runs the waiting task on this thread, so the answer is there when the call returns and
  // `answers` needs no lock.
  r.t.platform->run_queued();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].text, R"({"state":"not_set_up"})");
}

// The exact sentence matters: a host under .invalid never resolves, so a bare failure could also
// come from the name lookup and would not show that the address was refused.
TEST(Updates, PlainHttpIsRefusedExceptToThisComputer) {
  auto remote = http_get("http://example.invalid/latest.json", 1024);
  ASSERT_FALSE(remote.ok());
  EXPECT_EQ(remote.error(), "the address http://example.invalid/latest.json is not an https address");
  // A scheme that is neither http nor https fails too, even for a file that exists on this
  // computer.
  EXPECT_FALSE(http_get("file:///etc/passwd", 1024).ok());
}

}  // namespace
}  // namespace quill
