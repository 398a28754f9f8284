// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/checked_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "tessaro/core/errors.h"
#include "tessaro/core/platform/files.h"
#include "tessaro/core/platform/system.h"

namespace tessaro {
namespace {

// Guards g_fault, which is shared by all CheckedFile objects in the process.
std::mutex g_fault_mutex;
struct Fault {
  bool armed = false;
  WriteStep step = WriteStep::Write;
  int left = 0;
  int err = 0;
};
Fault g_fault;

// Returns the injected error for this call of step, or 0.
int injected(WriteStep step) {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  if (!g_fault.armed || g_fault.step != step) return 0;
  // Counts down calls of the armed step: with left = 3 the first two calls return 0 and the third
  // returns the error. The fault then disarms itself, so it fires once.
  if (--g_fault.left > 0) return 0;
  g_fault.armed = false;
  return g_fault.err;
}

std::string reason(int err) { return platform::error_text(err); }

[[noreturn]] void fail(const std::string& path, int err) {
  throw IoError("cannot write " + path + ": " + reason(err));
}

// The last separator of a path: "/", and on Windows "\\" too.
size_t last_separator(const std::string& path) {
#ifdef _WIN32
  return path.find_last_of("/\\");
#else
  return path.rfind('/');
#endif
}

std::string folder_of(const std::string& path) {
  const size_t slash = last_separator(path);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = last_separator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file actually written: a symbolic link to a regular file is followed so
// that the rename replaces the file and keeps the link.
std::string resolved_target(const std::string& path) {
  const platform::PathInfo lst = platform::link_info(path);
  if (lst.error != 0 || !lst.link) return path;
  const platform::PathInfo st = platform::path_info(path);
  // A link whose target is missing or is no regular file is not followed; the constructor then
  // judges the path as given.
  if (st.error != 0 || !st.regular) return path;
  std::string real = platform::real_path(path);
  return real.empty() ? path : real;
}

constexpr size_t BUFFER_BYTES = size_t(1) << 16;

// The temporary files open now, where a signal handler can reach them: fixed
// slots, no allocation, a slot's path published before its file is created.
constexpr int SLOTS = 32;
// BUSY marks a slot that is claimed but whose path may be half copied; only READY tells a signal
// handler that the text is complete.
constexpr int SLOT_FREE = 0, SLOT_BUSY = 1, SLOT_READY = 2;
struct TempSlot {
  std::atomic<int> state{SLOT_FREE};
  char path[platform::MAX_PATH_BYTES + 1];
};
TempSlot g_slots[SLOTS];
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers read the slots");

// Returns the slot now holding path, or -1 when none is free or it is too long.
int publish_temp(const std::string& path) {
  if (path.size() > platform::MAX_PATH_BYTES) return -1;
  for (int i = 0; i < SLOTS; ++i) {
    int expected = SLOT_FREE;
    // The exchange claims the slot in one step, so two threads can't both take it.
    if (!g_slots[i].state.compare_exchange_strong(expected, SLOT_BUSY)) continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].state.store(SLOT_READY);
    // Callers go on with -1 as well: the file is then written as usual, but a signal handler can't
    // find it.
    return i;
  }
  return -1;
}

void withdraw_temp(int slot) {
  if (slot < 0) return;
  g_slots[slot].state.store(SLOT_BUSY);
  g_slots[slot].state.store(SLOT_FREE);
}

}  // namespace

// Meant to work inside a signal handler, so it takes no lock and allocates nothing. Slots keep
// their state, and normal cleanup may still follow.
void remove_temp_files_now() noexcept {
  for (TempSlot& slot : g_slots) {
    if (slot.state.load() == SLOT_READY) platform::remove_file_now(slot.path);
  }
}

// nth counts from 1, the next call of that step. A new fault replaces one still waiting.
void inject_write_fault(WriteStep step, int nth, int err) {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  g_fault = Fault{true, step, nth, err};
}

void clear_write_fault() {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  g_fault = Fault{};
}

void check_output_target(const std::string& path) {
  const platform::PathInfo st = platform::path_info(path);
  if (st.error != 0) return;  // new file, or a reason the writer will give
  if (st.folder) throw InvalidArgument(path + " is a folder");
  if (!st.regular) throw InvalidArgument(path + " is not a regular file");
}

bool same_file(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (fs::equivalent(fs::path(a), fs::path(b), ec) && !ec) return true;
  const auto normal = [](const std::string& p) {
    std::error_code e;
    const fs::path absolute = fs::absolute(fs::path(p), e);
    if (e) return fs::path();
    const fs::path resolved = fs::weakly_canonical(absolute, e);
    return e ? absolute.lexically_normal() : resolved;
  };
  const fs::path na = normal(a);
  return !na.empty() && na == normal(b);
}

const KeptFile* overwritten_file(const std::string& path, const std::vector<KeptFile>& kept) {
  for (const KeptFile& k : kept) {
    if (same_file(path, k.path)) return &k;
  }
  return nullptr;
}

void check_save_target(const std::string& path, const std::vector<KeptFile>& kept) {
  check_output_target(path);
  if (const KeptFile* k = overwritten_file(path, kept))
    throw InvalidArgument(path + " is " + k->role + "; choose another file");
}

struct CheckedFile::Impl {
  std::string path;    // as given, for messages
  std::string target;  // the file renamed over
  std::string temp;
  std::string temp_name;  // temp's name in its folder
  int fd = -1;
  int folder_fd = -1;          // temp's folder, wherever it is moved meanwhile
  int slot = -1;               // where a signal handler finds temp
  std::vector<char> buffer;    // bytes for the file from file_pos on
  std::uint64_t file_pos = 0;  // the descriptor's offset
  std::uint64_t length = 0;
  bool failed = false;
  bool prepared = false;  // synced and closed; only the rename is left
  bool committed = false;

  // path is the name the caller gave, so messages don't show the temporary name or the link's
  // target.
  [[noreturn]] void fail_and_discard(int err) {
    failed = true;
    discard();
    fail(path, err);
  }

  void discard() noexcept {
    if (fd >= 0) {
      platform::close_descriptor(fd);
      fd = -1;
    }
    if (!temp.empty() && !committed) {
      // Through the folder itself: one moved meanwhile keeps no temporary file.
      if (folder_fd >= 0)
        platform::remove_in_folder_now(folder_fd, temp_name.c_str());
      else
        platform::remove_file_now(temp.c_str());
    }
    close_folder();
    withdraw_temp(slot);
    slot = -1;
  }

  void close_folder() noexcept {
    if (folder_fd >= 0) platform::close_descriptor(folder_fd);
    folder_fd = -1;
  }

  // One call may write only a part: of 65536 bytes, 40000 may go out and 25536 stay for the next
  // round. file_pos follows each part, keeping it equal to the descriptor's offset.
  void flush() {
    const char* p = buffer.data();
    size_t left = buffer.size();
    while (left > 0) {
      if (int err = injected(WriteStep::Write)) fail_and_discard(err);
      size_t n = 0;
      if (int err = platform::write_some(fd, p, left, n)) fail_and_discard(err);
      // No progress without an error would repeat this loop forever, so it is treated as a full
      // disk.
      if (n == 0) fail_and_discard(ENOSPC);
      p += n;
      left -= n;
      file_pos += std::uint64_t(n);
    }
    buffer.clear();
  }

  void usable() const {
    if (failed || committed || prepared || fd < 0) fail(path, EBADF);
  }

  // Runs once per file, since usable refuses a second call. Everything that can fail on the data
  // itself happens here, before the rename touches the target.
  void prepare() {
    usable();
    flush();
    int err = injected(WriteStep::Sync);
    if (!err) err = platform::sync_descriptor(fd);
    if (err) fail_and_discard(err);
    err = injected(WriteStep::Close);
    const int closing = fd;
    // Cleared before closing, so that discard doesn't close the same descriptor number again after
    // an error. The close runs even with an injected error, which then takes precedence.
    fd = -1;
    if (const int closed = platform::close_descriptor(closing); closed && !err) err = closed;
    if (err) fail_and_discard(err);
    prepared = true;
  }
};

CheckedFile::CheckedFile(const std::string& path) : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.path = path;
  d.target = resolved_target(path);
  const platform::PathInfo st = platform::path_info(d.target);
  const bool exists = st.error == 0;
  if (exists && st.folder) fail(path, EISDIR);
  if (exists && !st.regular) throw IoError("cannot write " + path + ": it is not a regular file");

  const std::string dir = folder_of(d.target);
  const std::string name = name_of(d.target);
  if (name.empty()) fail(path, EISDIR);
  const long name_max = platform::max_name_length(dir);
  if (long(name.size()) > name_max) fail(path, ENAMETOOLONG);

  // "." + name + ".tessaro-XXXXXX.part", the name shortened to keep within the limit.
  constexpr size_t ADDED = 21;
  const size_t room = size_t(name_max) > ADDED ? size_t(name_max) - ADDED : 1;
  const std::string stem = name.substr(0, std::min(name.size(), room));
  // The name says which program left it, should a killed run leave it behind.
  static std::atomic<unsigned> counter{0};
  static const char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long long seed =
        (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count() ^
        ((unsigned long long)platform::process_id() << 20) ^ (counter.fetch_add(1) * 2654435761ull);
    std::string tag;
    for (int i = 0; i < 6; ++i) {
      tag += ALPHABET[seed % 36];
      seed /= 36;
    }
    const std::string temp =
        (dir == "/" ? std::string() : dir) + "/." + stem + ".tessaro-" + tag + ".part";
    int err = injected(WriteStep::Open);
    int fd = -1;
    const int slot = publish_temp(temp);
    if (!err) err = platform::create_new_file(temp, fd);
    if (err) withdraw_temp(slot);
    if (err == EEXIST || err == EINTR) continue;
    if (err) fail(path, err);
    d.fd = fd;
    d.slot = slot;
    d.temp = temp;
    d.temp_name = "." + stem + ".tessaro-" + tag + ".part";
    platform::open_folder(dir, d.folder_fd);
    break;
  }
  if (d.fd < 0) fail(path, EEXIST);
  if (exists) platform::set_permissions(d.fd, st.mode);
  d.buffer.reserve(BUFFER_BYTES);
}

CheckedFile::~CheckedFile() {
  if (!impl_->committed) impl_->discard();
}

void CheckedFile::write(const void* data, size_t n) {
  Impl& d = *impl_;
  d.usable();
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const size_t take = std::min(n, BUFFER_BYTES - d.buffer.size());
    d.buffer.insert(d.buffer.end(), p, p + take);
    p += take;
    n -= take;
    // The maximum matters after seeking back: with 100 bytes written, a seek to 10 and a write of
    // 4 leave the length at 100.
    d.length = std::max(d.length, d.file_pos + d.buffer.size());
    if (d.buffer.size() == BUFFER_BYTES) d.flush();
  }
}

std::uint64_t CheckedFile::size() const { return impl_->length; }

std::uint64_t CheckedFile::position() const { return impl_->file_pos + impl_->buffer.size(); }

void CheckedFile::seek(std::uint64_t offset) {
  Impl& d = *impl_;
  d.usable();
  // The end itself is allowed, but no gap can be made beyond it. A refused offset also discards
  // the file.
  if (offset > d.length) d.fail_and_discard(EINVAL);
  // Buffered bytes belong at the old offset, so they must go out before the descriptor moves.
  d.flush();
  if (int err = platform::seek_to(d.fd, offset)) d.fail_and_discard(err);
  d.file_pos = offset;
}

size_t CheckedFile::read(void* data, size_t n) {
  Impl& d = *impl_;
  d.usable();
  // Puts pending bytes into the file first, so that reading starts at the logical position. Fewer
  // than n bytes may come back.
  d.flush();
  size_t got = 0;
  if (int err = platform::read_some(d.fd, data, n, got)) d.fail_and_discard(err);
  d.file_pos += std::uint64_t(got);
  return got;
}

void CheckedFile::prepare() { impl_->prepare(); }

void CheckedFile::commit() {
  Impl& d = *impl_;
  if (!d.prepared) d.prepare();
  if (d.failed || d.committed) fail(d.path, EBADF);
  int err = injected(WriteStep::Rename);
  if (!err) err = platform::rename_over(d.temp, d.target);
  if (err) d.fail_and_discard(err);
  d.committed = true;
  d.close_folder();
  withdraw_temp(d.slot);
  d.slot = -1;
  // Make the rename itself durable; the new file is in place whatever this says.
  platform::sync_folder(folder_of(d.target));
}

void CheckedFile::discard() noexcept {
  if (!impl_->committed) impl_->discard();
}

const std::string& CheckedFile::path() const { return impl_->path; }
const std::string& CheckedFile::temp_path() const { return impl_->temp; }

// Both files are synced and closed before either is renamed, so a full disk leaves both targets
// untouched. Two renames can't be one step, though: if the second fails, the first file stays in
// place and the message says so.
void commit_together(CheckedFile& first, CheckedFile& second) {
  try {
    first.prepare();
    second.prepare();
  } catch (...) {
    first.discard();
    second.discard();
    throw;
  }
  try {
    first.commit();
  } catch (...) {
    second.discard();
    throw;
  }
  try {
    second.commit();
  } catch (const IoError& e) {
    std::string reason = e.what();
    const std::string prefix = "cannot write " + second.path() + ": ";
    // Strips the opening that fail added, so the path is not repeated before the system's reason.
    if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
    throw IoError(first.path() + " was saved, but " + second.path() + " was not: " + reason + "; " +
                  second.path() + " is as it was");
  }
}

// If write or commit throws, the destructor cleans up and an existing file at path keeps its
// content.
void write_file_whole(const std::string& path, std::string_view bytes) {
  CheckedFile file(path);
  file.write(bytes.data(), bytes.size());
  file.commit();
}

}  // namespace tessaro
