#pragma once

#include <QString>

// One texture or material picture file as the content browsers list it. The
// browsers derive its title and thumbnail from the path; the workspace's
// picture collectors make one per file they find.
class TextureMaterialItem
{
public:
    TextureMaterialItem() = default;
    explicit TextureMaterialItem(const QString& path) : m_path(path) {}

    // The picture file; empty for a new item.
    QString path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }

private:
    QString m_path;
};
