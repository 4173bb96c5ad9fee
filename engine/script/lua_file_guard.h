// The scripts' own file access inside the program's closed trees (the save
// folder).
//
// What it keeps true: a script reaches a closed tree's files only by the
// rules the program keeps there, judged by the file a path reaches, not as
// it is written: a link to the tree, /proc/self/cwd, a ".." after a link or
// a new name of the held folder leads to the same rules as the tree's own
// path, and a link inside the tree is refused however the tree was
// reached. Inside one, io.open (modes "r" and "rb"), io.lines and io.input
// open a plain file only, follow no link, never wait (a fifo is refused)
// and refuse a file past the tree's bound, with a message naming the path;
// every way of changing the tree (io.open for writing, io.output,
// os.remove, os.rename) is refused the same way, as the program alone
// writes there. Outside the trees the functions work as Lua's own.
// (loadfile, dofile, require and the host's runFile judge a path the same
// way: LuaTextLoader::readScript.)
#pragma once

#include <lua.hpp>
#include <string>

namespace qel {

class LuaFileGuard {
public:
    // Wraps the io and os library functions above; the libraries are open.
    static void install(lua_State* L);

private:
    static int open(lua_State* L);
    static int lines(lua_State* L);
    static int input(lua_State* L);
    static int output(lua_State* L);
    static int remove(lua_State* L);
    static int rename(lua_State* L);
    static int readLine(lua_State* L);
    // Pushes a file handle of Lua's io library on the stream of `inTree`
    // (the tree's path of what the script's `path` reaches), or nil and the
    // reason naming `path` (2 pushed). The handle shares the environment of
    // io.open (at `ioOpen`), whose __close closes it.
    static int pushStream(lua_State* L, const char* path, const std::string& inTree, int ioOpen);
};

}  // namespace qel
