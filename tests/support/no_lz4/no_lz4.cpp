// For a build without the LZ4 library: its codec cannot be set up, and the codec "none" still works.
#include <lz4.h>

LZ4_stream_t* LZ4_createStream() { return nullptr; }
int LZ4_freeStream(LZ4_stream_t*) { return 0; }
int LZ4_compress_fast_extState(void*, const char*, char*, int, int, int) { return 0; }
int LZ4_decompress_safe(const char*, char*, int, int) { return -1; }
