#pragma once

#include <filesystem>
#include <optional>

// Where the program's files and its local socket live, and who is at the other end of that socket.
namespace lunavel {

// The data folder: $LUNAVEL_HOME when set, else $XDG_DATA_HOME/Lunavel, else ~/.local/share/Lunavel.
// It holds the current day's record files, UserOdds/, kakin.log and settei.txt.
std::filesystem::path DefaultDataFolder();

// A folder only this user can reach, for the program's local socket: $XDG_RUNTIME_DIR when it is the
// absolute path of a folder of this user closed to everyone else (mode 0700); else "lunavel-UID" in
// the temporary folder, made with mode 0700 when missing. A folder found there must be a real folder
// (no link) owned by this user; when others may enter it, it is closed to them first. Throws IoError with the
// reason and the folder when there is none to be had (another user made it, or it is no folder).
std::filesystem::path PrivateRuntimeFolder();

// The user id of the process at the other end of a connected local socket (on a client's socket:
// of the process that listens); nullopt when the system cannot say.
std::optional<unsigned> SocketPeerUid(int socketFd);

}  // namespace lunavel
