#pragma once

// Path names, and the few questions about what lies at a path, shared by the
// workspace and the application's file and string helpers.

#include <QString>
#include <QStringList>

namespace PathNames {

// Path strings as the platform's path additions treat them: the extension
// is the text after the last "." of the last component, unless that "."
// begins the component (".hidden" has none).
QString lastPathComponent(const QString& path);
QString deletingLastPathComponent(const QString& path);
QString pathExtension(const QString& path);
QString deletingPathExtension(const QString& path);
// folder + "/" + component, without doubling a "/".
QString appendingPathComponent(const QString& folder, const QString& component);

// One plain file name: not empty, no "/", not "." or "..", no NUL.
bool isPlainFileName(const QString& name);

// True when anything is at the path, a dangling link included.
bool itemExists(const QString& path);

// Every path under `root`, relative to it, at all depths: each folder's
// entries sorted by name, a folder's contents right after it. Links to
// folders are listed but not entered.
QStringList subpathsOfFolder(const QString& root);

} // namespace PathNames
