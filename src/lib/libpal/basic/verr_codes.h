// The status codes that the program itself raises or converts. A peer may send others; verr2str knows them all.
#pragma once

#include <cstdint>

/// 0 is success, and failures are negative. The numbers travel on the wire and never change.
using verrno = int32_t;

// General
inline constexpr verrno VERR_OK = 0;
inline constexpr verrno VERR_FAILURE = -1;
inline constexpr verrno VERR_BAD_ARGUMENT = -2;
inline constexpr verrno VERR_BAD_MAGIC = -3;
inline constexpr verrno VERR_BAD_HANDLE = -4;
inline constexpr verrno VERR_BAD_POINTER = -6;
inline constexpr verrno VERR_OUT_OF_MEMORY = -8;
inline constexpr verrno VERR_LOADED_ALREADY = -9;
inline constexpr verrno VERR_NO_PERMISSION = -10;
inline constexpr verrno VERR_WRONG_VERSION = -11;
inline constexpr verrno VERR_UNIMPLEMENTED = -12;
inline constexpr verrno VERR_BAD_FLAGS = -13;
inline constexpr verrno VERR_ABORTED = -14;
inline constexpr verrno VERR_BAD_CALL_ORDER = -22;
inline constexpr verrno VERR_BAD_FUNCTION = -36;
inline constexpr verrno VERR_UNSUPPORTED = -37;
inline constexpr verrno VERR_NO_ACCESS = -38;
inline constexpr verrno VERR_CALL_INTERRUPTED = -39;
inline constexpr verrno VERR_TIMED_OUT = -40;
inline constexpr verrno VERR_BUFFER_TOO_SMALL = -41;
inline constexpr verrno VERR_DATA_TOO_BIG = -42;
inline constexpr verrno VERR_NO_SUCH_PROCESS = -50;
inline constexpr verrno VERR_RETRY = -52;
inline constexpr verrno VERR_BAD_SYNTAX = -53;
inline constexpr verrno VERR_RANGE = -54;
inline constexpr verrno VERR_BAD_CHARACTER = -58;
inline constexpr verrno VERR_USER_CANCELLED = -70;
inline constexpr verrno VERR_NO_SUCH_ITEM = -78;
inline constexpr verrno VERR_BAD_STATE = -79;
inline constexpr verrno VERR_LOGIN_FAILED = -89;

// Files and paths
inline constexpr verrno VERR_FILE_IO = -100;
inline constexpr verrno VERR_FILE_OPEN = -101;
inline constexpr verrno VERR_NO_SUCH_FILE = -102;
inline constexpr verrno VERR_NO_SUCH_PATH = -103;
inline constexpr verrno VERR_BAD_NAME = -104;
inline constexpr verrno VERR_EXISTS = -105;
inline constexpr verrno VERR_TOO_MANY_FILES = -106;
inline constexpr verrno VERR_FILE_SEEK = -107;
inline constexpr verrno VERR_NOT_SEEKABLE = -109;
inline constexpr verrno VERR_END_OF_FILE = -110;
inline constexpr verrno VERR_FILE_READ = -111;
inline constexpr verrno VERR_FILE_WRITE = -112;
inline constexpr verrno VERR_WRITE_PROTECTED = -113;
inline constexpr verrno VERR_FILE_IN_USE = -114;
inline constexpr verrno VERR_NO_LOCK = -115;
inline constexpr verrno VERR_CROSS_DEVICE = -119;
inline constexpr verrno VERR_NAME_TOO_LONG = -120;
inline constexpr verrno VERR_NO_MEDIUM = -121;
inline constexpr verrno VERR_BAD_MEDIUM = -122;
inline constexpr verrno VERR_NOT_EMPTY = -125;
inline constexpr verrno VERR_NOT_DIRECTORY = -126;
inline constexpr verrno VERR_IS_DIRECTORY = -127;
inline constexpr verrno VERR_FILE_TOO_LARGE = -128;
inline constexpr verrno VERR_BUSY = -138;
inline constexpr verrno VERR_FILE_READ_ONLY = -149;
inline constexpr verrno VERR_NO_SPACE = -152;
inline constexpr verrno VERR_LINK_LOOP = -156;

// Directory search
inline constexpr verrno VERR_END_OF_DIRECTORY = -201;

// Internal errors
inline constexpr verrno VERR_INTERNAL = -225;

// Devices
inline constexpr verrno VERR_DEVICE_IO = -250;
inline constexpr verrno VERR_DEVICE_NOT_READY = -252;
inline constexpr verrno VERR_NO_SUCH_DEVICE = -258;

// Pipes
inline constexpr verrno VERR_PIPE_BROKEN = -301;
inline constexpr verrno VERR_PIPE_NO_DATA = -304;

// Semaphores and locks
inline constexpr verrno VERR_WOULD_DEADLOCK = -365;

// Network
inline constexpr verrno VERR_NET_IO = -400;
inline constexpr verrno VERR_NET_UNKNOWN_HOST = -402;
inline constexpr verrno VERR_NET_OFFLINE = -405;
inline constexpr verrno VERR_NET_NAME_TAKEN = -406;
inline constexpr verrno VERR_NET_PENDING = -436;
inline constexpr verrno VERR_NET_PENDING_ALREADY = -437;
inline constexpr verrno VERR_NET_NO_SOCKET = -438;
inline constexpr verrno VERR_NET_NO_DESTINATION = -439;
inline constexpr verrno VERR_NET_MESSAGE_TOO_LONG = -440;
inline constexpr verrno VERR_NET_WRONG_PROTOCOL = -441;
inline constexpr verrno VERR_NET_NO_PROTOCOL = -442;
inline constexpr verrno VERR_NET_UNSUPPORTED_PROTOCOL = -443;
inline constexpr verrno VERR_NET_UNSUPPORTED_SOCKET = -444;
inline constexpr verrno VERR_NET_UNSUPPORTED_OPERATION = -445;
inline constexpr verrno VERR_NET_UNSUPPORTED_FAMILY = -446;
inline constexpr verrno VERR_NET_UNSUPPORTED_ADDRESS = -447;
inline constexpr verrno VERR_NET_ADDRESS_TAKEN = -448;
inline constexpr verrno VERR_NET_BAD_ADDRESS = -449;
inline constexpr verrno VERR_NET_IS_DOWN = -450;
inline constexpr verrno VERR_NET_NO_ROUTE = -451;
inline constexpr verrno VERR_NET_DROPPED = -452;
inline constexpr verrno VERR_NET_ABORTED = -453;
inline constexpr verrno VERR_NET_RESET = -454;
inline constexpr verrno VERR_NET_NO_BUFFERS = -455;
inline constexpr verrno VERR_NET_CONNECTED = -456;
inline constexpr verrno VERR_NET_UNCONNECTED = -457;
inline constexpr verrno VERR_NET_SHUT_DOWN = -458;
inline constexpr verrno VERR_NET_REFERENCES = -459;
inline constexpr verrno VERR_NET_REFUSED = -461;
inline constexpr verrno VERR_NET_HOST_IS_DOWN = -464;
inline constexpr verrno VERR_NET_NO_ROUTE_TO_HOST = -465;
inline constexpr verrno VERR_NET_PROTOCOL = -466;

// Executables
inline constexpr verrno VERR_BAD_EXECUTABLE = -608;
