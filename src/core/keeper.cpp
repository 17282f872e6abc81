#include "core/keeper.h"
#include "core/one_signal.h"
#include "core/signals_blocked.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plovarix::keeper {
namespace {

enum class Kind : char { keep_group, release_group, keep_directory, directory_made, release_directory };

// One message a packet: a directory's path fills the rest of it.
struct Message {
    Kind kind;
    pid_t group;
    char path[PATH_MAX];
};
constexpr size_t kHeaderSize = offsetof(Message, path);

// The keeper process. It is forked from a process that may run threads,
// so it makes only async-signal-safe calls, and keeps its tables in static
// storage, its own copy.

constexpr size_t kMostGroups = 64, kMostDirectories = 32;
pid_t groups[kMostGroups];
size_t group_count = 0;
struct Directory {
    bool made;  // by this process: the files in it are its own
    char path[PATH_MAX];
};
Directory directories[kMostDirectories];
size_t directory_count = 0;

// The entry of the path, or null.
Directory *directory_at(const char *path, size_t path_size) {
    for (size_t i = 0; i < directory_count; ++i)
        if (std::strlen(directories[i].path) == path_size && std::memcmp(directories[i].path, path, path_size) == 0)
            return &directories[i];
    return nullptr;
}

void keep_in_table(const Message &message, size_t path_size) {
    switch (message.kind) {
        case Kind::keep_group:
            if (group_count < kMostGroups)
                groups[group_count++] = message.group;
            break;
        case Kind::release_group:
            for (size_t i = 0; i < group_count; ++i)
                if (groups[i] == message.group) {
                    groups[i] = groups[--group_count];
                    break;
                }
            break;
        case Kind::keep_directory:
            if (directory_count < kMostDirectories) {
                Directory &kept = directories[directory_count++];
                kept.made = false;
                std::memcpy(kept.path, message.path, path_size);
                kept.path[path_size] = '\0';
            }
            break;
        case Kind::directory_made:
            if (Directory *kept = directory_at(message.path, path_size))
                kept->made = true;
            break;
        case Kind::release_directory:
            if (Directory *kept = directory_at(message.path, path_size))
                *kept = directories[--directory_count];
            break;
    }
}

// The directory and the files in it.
void remove_directory(const char *path) {
    int directory = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory >= 0) {
        alignas(dirent64) char entries[8192];
        long size;
        while ((size = syscall(SYS_getdents64, directory, entries, sizeof entries)) > 0)
            for (long at = 0; at < size;) {
                const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
                at += entry->d_reclen;
                const char *name = entry->d_name;
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
                    unlinkat(directory, name, 0) != 0 && errno == EISDIR)
                    unlinkat(directory, name, AT_REMOVEDIR);
            }
        close(directory);
    }
    rmdir(path);
}

void close_all_but(int kept) {
    if ((kept == 0 || syscall(SYS_close_range, 0u, (unsigned) kept - 1, 0u) == 0) &&
        syscall(SYS_close_range, (unsigned) kept + 1, ~0u, 0u) == 0)
        return;
    for (int fd = 0; fd < 65536; ++fd)
        if (fd != kept)
            close(fd);
}

[[noreturn]] void run_keeper(int end) {
    setsid();
    // The handlers are this process's: signals meet their default actions.
    for (int number = 1; number < NSIG; ++number)
        set_default_action(number);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Another end held open here would hold up the readers of a pipe.
    close_all_but(end);

    static Message message;
    for (;;) {
        ssize_t size = recv(end, &message, sizeof message, 0);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            break;  // the end of the stream
        if (size >= (ssize_t) kHeaderSize)
            keep_in_table(message, (size_t) size - kHeaderSize);
    }
    for (size_t i = 0; i < group_count; ++i)
        killpg(groups[i], SIGKILL);
    for (size_t i = 0; i < directory_count; ++i)
        if (directories[i].made)
            remove_directory(directories[i].path);
        else
            rmdir(directories[i].path);
    _exit(0);
}

// This process's side. The keeper is no child of this process (it is
// forked twice), so that no release waits for it. A child forked from
// this process without an exec drops its copy of the stream at once,
// which would otherwise hold the keeper, and keeps nothing.

// A fork by another thread waits for a start or a message under way, so
// that its child finds the stream stored or not yet made, never its ends
// open and unknown. Recursive: where fork() stands in for _Fork, the
// keeper's own fork runs the handlers in the thread that holds it.
std::recursive_mutex lock;
int stream = -1;
size_t kept_count = 0;

void before_fork() { lock.lock(); }

void after_fork_in_parent() { lock.unlock(); }

void after_fork_in_child() {
    if (stream >= 0)
        close(stream);
    stream = -1;
    kept_count = 0;
    // Held by a thread that this process does not have.
    new (&lock) std::recursive_mutex;
}

// _Fork runs no at-fork handlers: fork() would run every library's again
// in a copy with one thread, where only async-signal-safe calls are sound.
pid_t fork_bare() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    return _Fork();
#else
    return fork();
#endif
}

bool start_keeper() {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child); });
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    pid_t middle;
    {
        // Both children start with every signal blocked, the handlers of
        // this process still theirs; the keeper unblocks them once it has
        // its own.
        SignalsBlocked blocked;
        middle = fork_bare();
        if (middle == 0) {
            if (fork_bare() == 0)
                run_keeper(ends[1]);
            _exit(0);
        }
    }
    close(ends[1]);
    if (middle < 0) {
        close(ends[0]);
        return false;
    }
    // A keeper that could not be forked shows when the stream is written.
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    stream = ends[0];
    return true;
}

// The keeper reads the end of the stream and ends by itself.
void end_keeper() {
    close(stream);
    stream = -1;
}

bool tell(const Message &message, size_t path_size) {
    ssize_t sent;
    do
        sent = send(stream, &message, kHeaderSize + path_size, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent >= 0;
}

bool start_keeping(const Message &message, size_t path_size) {
    std::lock_guard<std::recursive_mutex> held(lock);
    if (kept_count == 0 && !start_keeper())
        return false;
    if (tell(message, path_size)) {
        ++kept_count;
        return true;
    }
    if (kept_count == 0)
        end_keeper();
    return false;
}

void stop_keeping(const Message &message, size_t path_size) {
    std::lock_guard<std::recursive_mutex> held(lock);
    tell(message, path_size);  // a keeper that is gone keeps nothing
    if (--kept_count == 0)
        end_keeper();
}

void tell_kept(const Message &message, size_t path_size) {
    std::lock_guard<std::recursive_mutex> held(lock);
    tell(message, path_size);
}

Message about_group(Kind kind, pid_t group) {
    Message message;
    message.kind = kind;
    message.group = group;
    return message;
}

Message about_directory(Kind kind, std::string_view path) {
    Message message;
    message.kind = kind;
    message.group = 0;
    std::memcpy(message.path, path.data(), path.size());
    return message;
}

}  // namespace

bool keep_group(pid_t group) { return start_keeping(about_group(Kind::keep_group, group), 0); }

void release_group(pid_t group) { stop_keeping(about_group(Kind::release_group, group), 0); }

bool keep_directory(std::string_view path) {
    return path.size() < PATH_MAX && start_keeping(about_directory(Kind::keep_directory, path), path.size());
}

void directory_made(std::string_view path) {
    tell_kept(about_directory(Kind::directory_made, path), path.size());
}

void release_directory(std::string_view path) {
    stop_keeping(about_directory(Kind::release_directory, path), path.size());
}

}  // namespace plovarix::keeper
