// Which implementation of each seam the programs use: the host's own
// unless a test put another in its place.
#include "host/file_system.h"
#include "host/processes.h"

namespace diz {

namespace {
FileSystem* current_file_system = nullptr;
Processes* current_processes = nullptr;
}  // namespace

FileSystem& TheFileSystem() { return current_file_system != nullptr ? *current_file_system : RealFileSystem(); }
void SetFileSystem(FileSystem* file_system) { current_file_system = file_system; }

Processes& TheProcesses() { return current_processes != nullptr ? *current_processes : RealProcesses(); }
void SetProcesses(Processes* processes) { current_processes = processes; }

}  // namespace diz
