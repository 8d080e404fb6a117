// A picture in memory with the few operations thumbnail sheets need: loading
// with the type taken from the content, cropping, light and contrast, exact
// resampling, fitting into a cell, and JPEG output. Used by CThumImage, the
// thumbnail job, qzgrab and qzthumb; works without a screen.
#pragma once

#include <QImage>

#include <string>

class QzImage {
public:
    QzImage() = default;
    // Takes the picture as it is (converted to 32-bit RGB).
    explicit QzImage(const QImage& image);

    // A black RGB picture of the size; invalid when the size is not positive or
    // cannot be allocated.
    static QzImage Black(int width, int height);

    // Reads a picture file, the type taken from its content. With a format hint
    // ("jpeg") that format is tried first, then any recognised one. Only regular
    // files are read; pictures beyond the reader's allocation limit are refused.
    bool Load(const std::string& path, const char* formatHint = nullptr);
    // Like Load, but a picture larger than width × height is decoded at a size
    // that fits inside it (JPEG decodes at the reduced size), keeping its ratio.
    bool LoadFitted(const std::string& path, int width, int height);
    // Reads a picture from bytes in memory, the type taken from the content.
    bool LoadFromBytes(const std::string& bytes, const char* formatHint = nullptr);

    bool IsValid() const { return !m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    const QImage& GetQImage() const { return m_image; }

    // A new picture of the rectangle from (left, top) up to but without
    // (right, bottom), limited to this picture; invalid when nothing is left.
    QzImage Crop(int left, int top, int right, int bottom) const;
    // Each channel v becomes clamp(round((v - 128) * (1 + contrast / 100) + 128
    // + brightness)).
    void Light(int brightness, int contrast);
    // Bilinear resampling to exactly width × height.
    bool Resample(int width, int height);
    // Scales the picture to fit inside width × height keeping its ratio and
    // centres it on black; the result has exactly that size.
    bool Thumbnail(int width, int height);
    // True when every pixel has equal red, green and blue.
    bool IsGrayScale() const;
    // Copies this picture into `target` with its top-left corner at (x, y),
    // clipped to the target.
    void DrawInto(QzImage& target, int x, int y) const;

    // The picture as a JPEG file of the quality (0-100); grey pictures are
    // written with one channel, all others as 24-bit colour. False when the
    // encoder fails.
    bool EncodeJpeg(int quality, std::string& out) const;

private:
    QImage m_image;  // Format_RGB32 whenever valid
};
