// Support for the tests of the Ogg, QuickTime, lossless audio, RealMedia and
// Matroska analysers: rows that compare one entry of a real fixture with
// ffprobe, and cut or size-patched copies of a file at its structure
// boundaries.
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/RecordText.h"
#include "probe/ValueDecoding.h"
#include "tests/probe/MediaFixtures.h"

#include <cstdint>
#include <string>
#include <vector>

// One number of our entry against one number of ffprobe's stream, within a
// named tolerance.
struct FieldCompare {
    const char* ours;    // field of the machine-readable entry
    const char* theirs;  // key of ffprobe's stream ("a/b" ratios are divided)
    double tolerance;
};

struct FixtureRow {
    const char* file;  // in the fixture folder of make-fixtures.sh
    ProbeList list;
    int index;
    const char* ffType;  // ffprobe codec_type, or null for no stream comparison
    int ffIndex;
    Fields expected;  // literal values of our entry
    std::vector<FieldCompare> compare;
    double lengthTolerance;  // seconds against ffprobe's format duration; < 0: not compared
};

// Probes the fixture with the test templates and checks the row.
void CheckFixtureRow(const FixtureRow& row);

// A ratio such as "25/1" or a plain number.
double Ratio(const std::string& text);

// A row's name for gtest: letters and digits only.
std::string RowName(const std::string& text);

// The low `count` bits of `value` as "0" and "1", most significant first, for
// building bit-packed headers in tests.
std::string Bits(uint64_t value, int count);

// Big-endian 16- and 32-bit values as bytes.
std::string BE16(uint16_t v);
std::string BE32(uint32_t v);

// The bytes of a test's string as the parsers' view.
ByteView View(const std::string& bytes);

// Writes `bytes` to a file named `name` in a fresh folder and probes it the
// way the console does (detection, then the analyser), with the test
// templates. The record's invariants are checked.
ProbeInfo ProbeBytes(const std::string& name, const std::string& bytes, uint32_t forcedCode = 0);

// The record keeps its invariants (counts, texts, length).
void ExpectRecordInvariants(const ProbeInfo& info);

// Offsets of structures in a file and where their size fields are, for the
// cut and patched copies: `sizeAt` is the offset of a size field, `sizeBytes`
// its width (1 to 8), `bigEndian` its order.
struct Boundary {
    uint64_t offset;
    uint64_t sizeAt;
    int sizeBytes;
    bool bigEndian;
};

// Copies of `bytes` cut at up to 64 boundaries, with each of up to 16 size
// fields set to 0, 1, 7 and all ones, and with bits flipped; each copy is
// probed (under an alarm, so a stalled walk fails the test) and its record
// checked.
void ProbeCutAndPatchedCopies(const std::string& name, const std::string& bytes, const std::vector<Boundary>& boundaries);
