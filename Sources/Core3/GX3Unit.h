#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>

// The root of every style unit, 2D and 3D: one object holding the
// parameters of one effect, archived as a property-list dictionary, with one
// observable flag that says whether what the unit produced is still up to
// date. Owners observe "cacheValid"; a new value of false means the unit
// changed.
//
// Nothing here knows of 2D drawing: the 3D units derive from this class
// directly.
class GX3Unit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)
    // The whole state as one value: style copy-and-apply and undo read and
    // write units through it.
    Q_PROPERTY(QVariantMap properties READ properties WRITE setProperties)

public:
    static inline const QString key_unitName = QStringLiteral("unit name");

    // The build assumed for a unit archive that carries no build number
    // (pasted units, templates, presets).
    static constexpr double archiveBuildWithoutNumber = 527.0;

    // The cache flag starts invalid.
    Q_INVOKABLE explicit GX3Unit(QObject* parent = nullptr);
    ~GX3Unit() override;

    // A unit of the class `unitClass` (a GX3Unit subclass with an invokable
    // constructor) read from an archive as build 527; null when the archive
    // is no dictionary (nothing) or does not read. The flag is invalid and
    // nobody was told.
    static std::unique_ptr<GX3Unit> withDictionary(const QMetaObject& unitClass, const QVariant& archive);
    template <class Unit>
    static std::unique_ptr<Unit> withDictionary(const QVariant& archive)
    {
        return std::unique_ptr<Unit>(static_cast<Unit*>(withDictionary(Unit::staticMetaObject, archive).release()));
    }

    // The fixed name outside readers choose the class by; empty for the base.
    virtual QString name() const;

    // {"unit name": name}; subclasses add their keys after calling it.
    virtual QVariantMap serialize() const;
    // Clears the flag without notifying and answers true; subclasses call it
    // first, stop on false, and answer false for an archive they refuse.
    virtual bool deserialize(const QVariantMap& dict, double buildVersion);
    // The same as serialize: the pair properties / setProperties reads and
    // writes the whole unit.
    QVariantMap properties() const { return serialize(); }
    // Reads the dictionary as the running build. Announces nothing itself:
    // observers hear of the change through the setters the reader calls.
    void setProperties(const QVariantMap& dict);

    // A new unit of this unit's own class with the same archive. The copy
    // reads the archive as the running build, which wrote it: read as 527,
    // gated readers would convert values that are already current. What the
    // archive does not hold is carried over by carryOverTo. Null when the
    // archive does not read back.
    std::unique_ptr<GX3Unit> copy() const;
    template <class Unit>
    std::unique_ptr<Unit> copyAs() const
    {
        return std::unique_ptr<Unit>(qobject_cast<Unit*>(copy().release()));
    }

    bool cacheValid() const { return m_cacheValid.load(); }
    bool isCacheValid() const { return cacheValid(); }
    // Stores the flag and notifies on every call, also when it does not
    // change: nothing sets some units' flag back to true, and a notice
    // only on change would leave every later edit unheard.
    void setCacheValid(bool valid);
    void setCacheInvalidate() { setCacheValid(false); }
    // Clears the flag and tells nobody: for reading archives and assigning
    // providers, where the owner invalidates itself anyway.
    void setCacheInvalidateNoKVO() { m_cacheValid.store(false); }
    // Sets the flag and tells nobody: for the 3D units' viewport steps, which
    // run inside a render that has no one to tell.
    void setCacheValidNoKVO() { m_cacheValid.store(true); }

signals:
    void cacheValidChanged(bool cacheValid);

protected:
    // What a copy needs beyond the archive (a pending conversion, a
    // reference width). The base carries nothing.
    virtual void carryOverTo(GX3Unit& copy) const;

private:
    std::atomic<bool> m_cacheValid{false};
};
