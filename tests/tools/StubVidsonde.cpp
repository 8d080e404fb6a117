// A stand-in for libvidsonde.so that the console tests put into a program
// folder: built once without ConvertFull and once answering version 0.
#include "probe/VidsondeApi.h"

extern "C" {
int32_t GetDllVersion() { return QZ_STUB_VERSION; }
void SetPath(const char*) {}
void GetFileFormat(ProbeInfo*) {}
void GetFileInfo(ProbeInfo*) {}
void GetFileInfoAuto(ProbeInfo*) {}
void ConvertOne(const ProbeInfo*, char*) {}
#ifndef QZ_STUB_WITHOUT_CONVERT_FULL
void ConvertFull(const ProbeInfo*, char*) {}
#endif
}
