// Who listens on a local TCP port, and whether anything answers there.
// Read from /proc: the kernel's socket tables name the listening sockets by
// inode, and each process's descriptor links name the sockets it holds.
// Processes whose descriptors cannot be read (another user's) are passed
// over: a port may answer while no owner can be read.
#pragma once

#include <filesystem>
#include <set>
#include <string_view>
#include <vector>

namespace pet::platform {

// The socket inodes listening on `port` in the text of one socket table
// (/proc/net/tcp or tcp6): a later line for the same port replaces an
// earlier one; lines of another form are skipped.
std::set<unsigned long long> listening_inodes(std::string_view table, int port);

// The processes holding a socket that listens on `port` (IPv4 or IPv6), in
// ascending order, each once; empty when none can be read.
std::vector<long long> listener_pids(int port, const std::filesystem::path& proc_root = "/proc");

// Whether a TCP connection to 127.0.0.1 at `port` opens within `seconds`;
// it is closed at once. False on any failure.
bool loopback_port_answers(int port, double seconds);

}  // namespace pet::platform
