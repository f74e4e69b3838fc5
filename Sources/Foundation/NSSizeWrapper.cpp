/*
 * Holds width and height as separate observable values: every setter call emits its signal after
 * storing, equal values included.
 */
#include "Sources/Foundation/NSSizeWrapper.h"

NSSizeWrapper::NSSizeWrapper(const QSizeF& size, const QVariant& delegate, QObject* parent)
    : QObject(parent), m_delegate(delegate), m_width(size.width()), m_height(size.height())
{
}

void NSSizeWrapper::setWidth(double width)
{
    m_width = width;
    emit widthChanged();
}

void NSSizeWrapper::setHeight(double height)
{
    m_height = height;
    emit heightChanged();
}
