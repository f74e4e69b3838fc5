#pragma once

#include <QDebug>
#include <QString>
#include <QVariant>

#include <ostream>

// Lets test failures show a QVariant as QDebug writes it instead of its bytes.
inline void PrintTo(const QVariant& value, std::ostream* os)
{
    QString text;
    QDebug(&text) << value;
    *os << text.toStdString();
}
