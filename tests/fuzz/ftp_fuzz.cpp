// An FTP server's replies, facts and listings. The first part names the calls on the volume.
#include "fuzz/outside.h"
#include "fuzz/volume_calls.h"

void fuzz(const std::string& text) { run_volume_calls("ftp://u:pw@127.0.0.1/root", text); }
