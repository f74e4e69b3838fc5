#pragma once

#include <QObject>
#include <QSizeF>
#include <QVariant>

// A size as an observable object with two properties, width and height,
// for bindings that need a key path into a size. The delegate is kept but
// never consulted.
class NSSizeWrapper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged)

public:
    explicit NSSizeWrapper(const QSizeF& size = QSizeF(), const QVariant& delegate = QVariant(),
                           QObject* parent = nullptr);

    double width() const { return m_width; }
    void setWidth(double width);
    double height() const { return m_height; }
    void setHeight(double height);

    QSizeF sizeValue() const { return QSizeF(m_width, m_height); }
    QVariant delegate() const { return m_delegate; }

signals:
    void widthChanged();
    void heightChanged();

private:
    QVariant m_delegate;
    double m_width = 0.0;
    double m_height = 0.0;
};
