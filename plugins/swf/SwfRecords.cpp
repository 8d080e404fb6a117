/*
 * Decodes the small bit-packed records of SWF tags and does the arithmetic on matrices and colour
 * transforms. Rectangles, matrices and colour transforms are read through ReadBitRecord, which
 * lends a bit reader to a callback and then moves the byte reader on by whole bytes. Terms a
 * record leaves out keep the identity defaults of their struct. A cut record shows only in the
 * byte reader's state, so callers must check that before using the value.
 */
#include "plugins/swf/SwfRecords.h"

#include "plugins/swf/SwfBitReader.h"

#include <algorithm>
#include <cmath>

namespace {

// Runs `read` on a bit reader over what is left of `r`, then moves `r` to
// the byte after the record.
template <class Read>
void ReadBitRecord(SwfByteReader& r, Read read)
{
    SwfBitReader bits(r.rest());
    read(bits);
    const std::size_t used = bits.AlignBits();
    // The reader is emptied as well as failed, so nothing later is read from the middle of a
    // broken record.
    if (bits.Overrun()) {
        r.Fail();
        r.skip(r.remaining());
        return;
    }
    r.skip(used);
}

// Signed 16.16 fixed point: 98304 reads as 1.5.
double Fixed16(int32_t v)
{
    return static_cast<double>(v) / 65536.0;
}

}  // namespace

bool SwfCxform::IsIdentity() const
{
    for (int i = 0; i < 4; ++i) {
        if (mult[i] != 1.0 || add[i] != 0.0)
            return false;
    }
    return true;
}

SwfRgba SwfCxform::Apply(SwfRgba colour) const
{
    const double in[4] = {double(colour.r), double(colour.g), double(colour.b), double(colour.a)};
    uint8_t out[4];
    for (int i = 0; i < 4; ++i) {
        const double v = in[i] * mult[i] + add[i];
        // Finiteness is tested first because lround has no defined result for infinity or NaN. A
        // channel of 200 with mult 1.5 and add 20 comes to 320 and is held at 255.
        out[i] = static_cast<uint8_t>(std::isfinite(v) ? std::clamp(std::lround(v), 0L, 255L) : 0L);
    }
    return {out[0], out[1], out[2], out[3]};
}

SwfCxform SwfCxform::Then(const SwfCxform& inner) const
{
    SwfCxform result;
    for (int i = 0; i < 4; ++i) {
        // Nothing is clamped between the two steps, unlike two Apply calls. For a channel of 200,
        // doubling and then halving gives 200 here, but 128 when the first result is clamped to
        // 255.
        result.mult[i] = inner.mult[i] * mult[i];
        result.add[i] = inner.add[i] * mult[i] + add[i];
    }
    return result;
}

SwfRgba ReadRgb(SwfByteReader& r)
{
    // Alpha keeps its default of 255, so a colour stored without one is opaque.
    SwfRgba c;
    c.r = r.u8();
    c.g = r.u8();
    c.b = r.u8();
    return c;
}

SwfRgba ReadRgba(SwfByteReader& r)
{
    SwfRgba c = ReadRgb(r);
    c.a = r.u8();
    return c;
}

SwfRect ReadRect(SwfByteReader& r)
{
    SwfRect rect;
    ReadBitRecord(r, [&](SwfBitReader& bits) {
        const int n = static_cast<int>(bits.ReadBits(5));
        rect.xmin = bits.ReadSignedBits(n);
        rect.xmax = bits.ReadSignedBits(n);
        rect.ymin = bits.ReadSignedBits(n);
        rect.ymax = bits.ReadSignedBits(n);
    });
    return rect;
}

SwfMatrix ReadMatrix(SwfByteReader& r)
{
    SwfMatrix m;
    ReadBitRecord(r, [&](SwfBitReader& bits) {
        if (bits.ReadBits(1) != 0) {
            const int n = static_cast<int>(bits.ReadBits(5));
            m.a = Fixed16(bits.ReadSignedBits(n));
            m.d = Fixed16(bits.ReadSignedBits(n));
        }
        if (bits.ReadBits(1) != 0) {
            const int n = static_cast<int>(bits.ReadBits(5));
            m.b = Fixed16(bits.ReadSignedBits(n));
            m.c = Fixed16(bits.ReadSignedBits(n));
        }
        const int n = static_cast<int>(bits.ReadBits(5));
        m.tx = bits.ReadSignedBits(n);
        m.ty = bits.ReadSignedBits(n);
    });
    return m;
}

SwfCxform ReadCxform(SwfByteReader& r, bool withAlpha)
{
    SwfCxform cx;
    ReadBitRecord(r, [&](SwfBitReader& bits) {
        const bool hasAdd = bits.ReadBits(1) != 0;
        const bool hasMult = bits.ReadBits(1) != 0;
        const int n = static_cast<int>(bits.ReadBits(4));
        const int channels = withAlpha ? 4 : 3;
        // The add flag comes first in the record, but the mult terms are stored before the add
        // terms. Mult terms are 8.8 fixed point, so 128 means 0.5; add terms are plain channel
        // steps.
        if (hasMult) {
            for (int i = 0; i < channels; ++i)
                cx.mult[i] = bits.ReadSignedBits(n) / 256.0;
        }
        if (hasAdd) {
            for (int i = 0; i < channels; ++i)
                cx.add[i] = bits.ReadSignedBits(n);
        }
    });
    return cx;
}

SwfMatrix Concat(const SwfMatrix& outer, const SwfMatrix& inner)
{
    SwfMatrix m;
    m.a = outer.a * inner.a + outer.c * inner.b;
    m.b = outer.b * inner.a + outer.d * inner.b;
    m.c = outer.a * inner.c + outer.c * inner.d;
    m.d = outer.b * inner.c + outer.d * inner.d;
    m.tx = outer.a * inner.tx + outer.c * inner.ty + outer.tx;
    m.ty = outer.b * inner.tx + outer.d * inner.ty + outer.ty;
    return m;
}
