// The output of fplot-render: the checks made before any computing, the temporary file beside
// the target and its rename, and the in-place writes of devices, FIFOs and sockets.
#include "output_target.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>

#include "fatal_signals.h"

namespace {

constexpr size_t buffer_size = 1 << 16;
constexpr size_t suffix_length = 6;
constexpr char suffix_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int name_attempts = 100;
// Where the name of the target leaves no room for the longer temporary name.
constexpr const char* short_temporary_lead = ".fplot-";

std::string random_suffix() {
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, sizeof suffix_letters - 2);
    std::string suffix;
    for (size_t i = 0; i < suffix_length; ++i) suffix += suffix_letters[pick(random)];
    return suffix;
}

bool png_name(const std::string& path) {
    const std::string name = name_of(path);
    if (name.size() < 4) return false;
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png";
}

// Why an existing file may not be written: the kernel's check of this user's rights, and,
// for root, whom the kernel lets write anything, a mode that lets nobody write it.
std::optional<std::string> write_refusal(const std::string& path, const struct stat& status) {
    if ((status.st_mode & 0222) == 0) return "the file is read-only";
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return std::strerror(errno);
    return std::nullopt;
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The program's own standard output or error when its file is the one of `status`, written
// through at its position and with its flags (a shell's >> appends); -1 when neither is,
// and -1 with EBADF when the stream is not open for writing.
int standard_stream(const struct stat& status) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream {};
        if (fstat(fd, &stream) != 0 || stream.st_dev != status.st_dev ||
            stream.st_ino != status.st_ino)
            continue;
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
        return fcntl(fd, F_DUPFD_CLOEXEC, 0);
    }
    errno = 0;
    return -1;
}

// A socket written as a file: a connection to its path.
int open_socket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Fd socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket_fd.valid() ||
        connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return -1;
    return socket_fd.release();
}

}  // namespace

OutputTarget::~OutputTarget() { discard(); }

bool OutputTarget::refuse(const std::string& reason, std::string& error) const {
    error = "cannot write " + path_ + ": " + reason;
    return false;
}

bool OutputTarget::open(const std::string& path, std::string& error) {
    path_ = path;
    buffer_.reserve(buffer_size);
    if (path == "-") {
        kind_ = Kind::standard_output;
        return true;
    }
    const std::optional<std::string> target = follow_links(path);
    if (!target) return refuse(std::strerror(ELOOP), error);
    const std::string not_png = "the name does not end in .png (fplot-render writes PNG images)";
    struct stat status {};
    if (stat(target->c_str(), &status) != 0) {
        if (errno != ENOENT) return refuse(std::strerror(errno), error);
        if (!png_name(path)) return refuse(not_png, error);
        return open_replacement(*target, nullptr, error);
    }
    if (S_ISDIR(status.st_mode)) return refuse(std::strerror(EISDIR), error);
    // A link of /proc (/dev/stdout, /dev/fd/N) or a socket may be the program's own stream.
    struct stat entry {};
    const bool descriptor = lstat(target->c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
    if (descriptor || S_ISSOCK(status.st_mode)) {
        const int stream = standard_stream(status);
        if (stream < 0 && errno == EBADF) return refuse(std::strerror(EBADF), error);
        if (stream >= 0) {
            kind_ = Kind::in_place;
            file_.reset(stream);
            return true;
        }
    }
    if (!S_ISREG(status.st_mode)) return open_in_place(*target, status, 0, error);
    // A regular file behind a link of /proc is written in place, as the descriptor it stands
    // for.
    if (!descriptor && !png_name(path)) return refuse(not_png, error);
    if (const auto why = write_refusal(*target, status)) return refuse(*why, error);
    if (descriptor) return open_in_place(*target, status, O_TRUNC, error);
    return open_replacement(*target, &status, error);
}

bool OutputTarget::open_in_place(const std::string& target, const struct stat& status, int flags,
                                 std::string& error) {
    kind_ = Kind::in_place;
    file_.reset(S_ISSOCK(status.st_mode)
                    ? open_socket(target)
                    : ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags));
    return file_.valid() || refuse(std::strerror(errno), error);
}

bool OutputTarget::open_replacement(const std::string& target, const struct stat* old,
                                    std::string& error) {
    kind_ = Kind::replacement;
    const std::string folder = folder_of(target);
    target_name_ = name_of(target);
    folder_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.valid()) return refuse(std::strerror(errno), error);
    // In a sticky folder (/tmp) only the owners of a file or of the folder may rename over it,
    // which the end of the render would find out too late.
    struct stat folder_status {};
    if (old && geteuid() != 0 && old->st_uid != geteuid() &&
        fstat(folder_.get(), &folder_status) == 0 && (folder_status.st_mode & S_ISVTX) != 0 &&
        folder_status.st_uid != geteuid())
        return refuse(
            "the file is another user's in a sticky folder, where only its owner may "
            "replace it",
            error);
    const long name_max = fpathconf(folder_.get(), _PC_NAME_MAX);
    const std::string lead = "." + target_name_ + ".part-";
    bool long_name =
        lead.size() + suffix_length <= static_cast<size_t>(name_max > 0 ? name_max : 255);
    {
        // The name is recorded for the signal handler before the file exists, so that no
        // moment has a file the handler would not remove.
        const FatalSignalsHeld held;
        for (int attempt = 0; attempt < name_attempts && !file_.valid(); ++attempt) {
            const std::string name = (long_name ? lead : short_temporary_lead) + random_suffix();
            record_temporary_file(folder_.get(), name.c_str());
            file_.reset(
                openat(folder_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (file_.valid()) {
                temporary_name_ = name;
                break;
            }
            const int reason = errno;
            record_temporary_file(-1, "");
            if (reason == ENAMETOOLONG && long_name) {
                long_name = false;
            } else if (reason != EEXIST) {
                return refuse("cannot create a file in " + folder + ": " + std::strerror(reason),
                              error);
            }
        }
    }
    if (!file_.valid()) return refuse("no free temporary name in " + folder, error);
    if (old) {
        // The owner where this user may give it (root; a group of the user's), then the mode,
        // which a change of owner may have cleared of its set-id bits.
        struct stat made {};
        if (fstat(file_.get(), &made) == 0 &&
            (made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
            fchown(file_.get(), old->st_uid, old->st_gid) != 0) {
            const int ignored = fchown(file_.get(), static_cast<uid_t>(-1), old->st_gid);
            static_cast<void>(ignored);
        }
        if (fchmod(file_.get(), old->st_mode & 07777) != 0)
            return refuse(std::strerror(errno), error);
    }
    return true;
}

void OutputTarget::write(const void* data, size_t size) {
    if (failed()) return;
    const auto* bytes = static_cast<const char*>(data);
    if (buffer_.size() + size > buffer_size && !flush()) return;
    if (size >= buffer_size) {
        const int fd = kind_ == Kind::standard_output ? STDOUT_FILENO : file_.get();
        if (!write_all(fd, bytes, size)) error_number_ = errno;
        return;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + size);
}

bool OutputTarget::flush() {
    const int fd = kind_ == Kind::standard_output ? STDOUT_FILENO : file_.get();
    if (!failed() && !write_all(fd, buffer_.data(), buffer_.size())) error_number_ = errno;
    buffer_.clear();
    // The file's pages start for the disk as they are written, so that the fsync at the end
    // waits for the last of them only.
    if (kind_ == Kind::replacement && !failed()) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return !failed();
}

std::string OutputTarget::error() const {
    return "cannot write " + path_ + ": " + std::strerror(error_number_);
}

bool OutputTarget::finish(std::string& error) {
    bool written = flush();
    if (written && kind_ == Kind::replacement && fsync(file_.get()) != 0) written = false;
    if (written && kind_ != Kind::standard_output && !file_.close()) written = false;
    if (written && kind_ == Kind::replacement) {
        const FatalSignalsHeld held;
        written = renameat(folder_.get(), temporary_name_.c_str(), folder_.get(),
                           target_name_.c_str()) == 0;
        if (written) {
            record_temporary_file(-1, "");
            temporary_name_.clear();
        }
    }
    if (!written) {
        if (!failed()) error_number_ = errno;
        error = this->error();
        discard();
        return false;
    }
    // The rename is made durable with its folder; where the folder cannot be synced the image
    // is on disk all the same.
    if (folder_.valid()) fsync(folder_.get());
    return true;
}

void OutputTarget::discard() {
    file_.reset();
    if (temporary_name_.empty()) return;
    unlinkat(folder_.get(), temporary_name_.c_str(), 0);
    const FatalSignalsHeld held;
    record_temporary_file(-1, "");
    temporary_name_.clear();
}
