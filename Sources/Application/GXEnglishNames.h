#pragma once

#include <QTranslator>

// The English texts of the names the application looks up by key: the undo
// steps' names ("CHANGE_ORIGIN" reads "Move") and the owners and properties
// of the key paths the inspectors write ("styleUnit2D.isShadow" reads "Drop
// Shadow"). Installed once by the application; any other text is left to
// the next translator, or shows as it is.
class GXEnglishNames : public QTranslator
{
    Q_OBJECT
public:
    explicit GXEnglishNames(QObject* parent = nullptr);

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
};
