/*
 * Picks the working folder for the program's data. A working folder that already holds `data` is
 * kept. Otherwise the program's own path is read from /proc/self/exe, and chdir moves into its
 * folder when `data` lies beside it there. Only a failed chdir fills `error`.
 */
#include "platform/os/program_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qel {
namespace {

bool isFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder of the running program's file, or "" when the system does
// not tell.
std::string folderOfProgram() {
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // A length that fills the whole buffer may mean the path was cut short, so the folder counts
    // as unknown.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    const std::string program(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : program.substr(0, slash);
}

}  // namespace

std::string ProgramFolder::enter(const char* data, std::string* error) {
    if (isFolder(data)) return {};
    const std::string folder = folderOfProgram();
    if (folder.empty() || !isFolder(folder + "/" + data)) return {};
    if (chdir(folder.c_str()) != 0) {
        if (error) *error = folder + ": cannot be made the working folder: " + std::strerror(errno);
        return {};
    }
    return folder;
}

}  // namespace qel
