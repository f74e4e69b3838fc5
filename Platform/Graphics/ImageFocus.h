#pragma once

#include <QSizeF>

#include <memory>

class BitmapImageRep;
class QPainter;

// Drawing directed into a bitmap representation: a painter on its pixels
// whose coordinates are points (the representation's size), origin at the
// bottom left and y up, or y down when made for a flipped picture. The focus
// ends (the painter finishes) on unlock() or destruction. Keeps the
// representation alive while it lasts.
class ImageFocus
{
public:
    ImageFocus() = default;
    ImageFocus(std::shared_ptr<BitmapImageRep> bitmap, bool flipped);
    ~ImageFocus();
    ImageFocus(ImageFocus&& other) noexcept;
    ImageFocus& operator=(ImageFocus&& other) noexcept;
    ImageFocus(const ImageFocus&) = delete;
    ImageFocus& operator=(const ImageFocus&) = delete;

    bool isValid() const { return m_painter != nullptr; }
    explicit operator bool() const { return isValid(); }
    // Null when the focus is not valid.
    QPainter* painter() const { return m_painter.get(); }
    QPainter* operator->() const { return m_painter.get(); }
    // The drawing area in the painter's coordinates: (0, 0, size).
    QSizeF size() const { return m_size; }
    const std::shared_ptr<BitmapImageRep>& bitmap() const { return m_bitmap; }

    void unlock();

private:
    std::shared_ptr<BitmapImageRep> m_bitmap;
    std::unique_ptr<QPainter> m_painter;
    QSizeF m_size;
};
