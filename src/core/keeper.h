// The keeper: a process that ends what this process leaves behind when it
// dies without its own clean-up (SIGKILL, a signal that it does not handle,
// a kill of its process group), namely the process groups of the solvers
// it runs and the directories of their instances.
//
// The keeper lives while anything is kept. It holds one end of a socket
// pair and this process the other; once this process has released all it
// kept and closes its end, or dies, the keeper reads the end of the
// stream, kills the groups still kept, removes the directories still kept
// (with the files in those that it was told were made) and ends. It leads
// a session of its own, so that what ends this process's group or session
// leaves it alone, and it is no child of this process: nothing here waits
// for it. A child forked from this process closes its copy of the stream
// at once.
//
// The keeper is a safety net under this process's own clean-up, which it
// does not replace: what it cannot keep (no process could be started, the
// keeper was killed, more than 64 groups or 32 directories at once) is
// left to that clean-up alone. Callable from any thread.
#pragma once

#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace plovarix::keeper {

// Each returns whether the keeper keeps it; release only what it keeps.
bool keep_group(pid_t group);
// A directory is kept before it is made, so that none is ever made that
// the keeper does not know of. Until told that it was made, the keeper
// only rmdirs it, which removes it only when empty: the path may be taken
// by another's directory, which it must leave alone.
bool keep_directory(std::string_view path);
// Tell only of a directory that this process keeps and has made: the
// files in it go too from then on.
void directory_made(std::string_view path);
// Release a group only once it has been killed, and before its leader is
// reaped: from then on its id may be taken by new processes.
void release_group(pid_t group);
void release_directory(std::string_view path);

// Kept while the object lives, if the keeper can. A child forked while it
// lives keeps nothing, and releases nothing as its copy goes.
template <typename Thing, bool (*keep)(Thing), void (*release)(Thing)>
class Kept {
public:
    explicit Kept(Thing thing) : thing_(thing), keeping_(keep(thing) ? getpid() : -1) {}
    ~Kept() {
        if (kept())
            release(thing_);
    }
    Kept(const Kept &) = delete;
    Kept &operator=(const Kept &) = delete;

    // Whether the keeper keeps it for this process.
    bool kept() const { return keeping_ == getpid(); }

protected:
    Thing thing_;

private:
    pid_t keeping_;  // the process that keeps it, or -1
};

// Destroy it only once the group has been killed, and before its leader
// is reaped.
using KeptGroup = Kept<pid_t, keep_group, release_group>;

// Made before the directory is. The path's text must outlive it.
class KeptDirectory : public Kept<std::string_view, keep_directory, release_directory> {
public:
    using Kept::Kept;
    // Once this process has made the directory.
    void made() const {
        if (kept())
            directory_made(thing_);
    }
};

}  // namespace plovarix::keeper
