#pragma once

#include <QObject>
#include <QPointF>
#include <QVariant>

// A point as an observable object with two properties, x and y, for
// bindings that need a key path into a point. The delegate is kept but never
// consulted.
class NSPointWrapper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double x READ x WRITE setX NOTIFY xChanged)
    Q_PROPERTY(double y READ y WRITE setY NOTIFY yChanged)

public:
    explicit NSPointWrapper(const QPointF& point = QPointF(), const QVariant& delegate = QVariant(),
                            QObject* parent = nullptr);

    double x() const { return m_x; }
    void setX(double x);
    double y() const { return m_y; }
    void setY(double y);

    QPointF pointValue() const { return QPointF(m_x, m_y); }
    // Sets x, then y, through their setters: observers see two changes.
    void setValue(const QPointF& point);
    QVariant delegate() const { return m_delegate; }

signals:
    void xChanged();
    void yChanged();

private:
    QVariant m_delegate;
    double m_x = 0.0;
    double m_y = 0.0;
};
