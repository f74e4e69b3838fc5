#pragma once

#include <QFont>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <optional>
#include <vector>

// A string with attributes on ranges of its characters: the styled text that
// text layers hold and the text system lays out. Attributes are named values;
// the font of a run is a QFont under fontAttributeName. A range without a
// font attribute has no font (the text system lays it out with a default
// font but draws nothing for it).
//
// Runs always cover the whole string, without gaps, in order; neighbouring
// runs with equal attributes are merged.
class AttributedString
{
public:
    static inline const QString fontAttributeName = QStringLiteral("NSFont");

    struct Run
    {
        qsizetype start = 0;
        qsizetype length = 0;
        QVariantMap attributes;
    };

    AttributedString() = default;
    explicit AttributedString(const QString& string, const QVariantMap& attributes = {})
        : m_string(string)
    {
        if (!m_string.isEmpty())
            m_runs.push_back({0, m_string.size(), attributes});
    }
    AttributedString(const QString& string, const QFont& font)
        : AttributedString(string, QVariantMap{{fontAttributeName, QVariant::fromValue(font)}})
    {
    }

    const QString& string() const { return m_string; }
    qsizetype length() const { return m_string.size(); }
    bool isEmpty() const { return m_string.isEmpty(); }
    const std::vector<Run>& runs() const { return m_runs; }

    // The attributes at a character index (empty outside the string).
    QVariantMap attributesAt(qsizetype index) const
    {
        const Run* run = runAt(index);
        return run ? run->attributes : QVariantMap();
    }
    QVariant attribute(const QString& name, qsizetype index) const
    {
        const Run* run = runAt(index);
        return run ? run->attributes.value(name) : QVariant();
    }
    // The font of the character at `index`, when it has one.
    std::optional<QFont> fontAt(qsizetype index) const
    {
        const QVariant value = attribute(fontAttributeName, index);
        if (value.typeId() != QMetaType::QFont)
            return std::nullopt;
        return value.value<QFont>();
    }

    // Replaces the attributes of a range (clipped to the string).
    void setAttributes(const QVariantMap& attributes, qsizetype start, qsizetype length)
    {
        editRange(start, length, [&](QVariantMap& map) { map = attributes; });
    }
    void addAttribute(const QString& name, const QVariant& value, qsizetype start, qsizetype length)
    {
        editRange(start, length, [&](QVariantMap& map) { map.insert(name, value); });
    }
    void removeAttribute(const QString& name, qsizetype start, qsizetype length)
    {
        editRange(start, length, [&](QVariantMap& map) { map.remove(name); });
    }

    void append(const AttributedString& other)
    {
        const qsizetype offset = m_string.size();
        m_string += other.m_string;
        for (Run run : other.m_runs) {
            run.start += offset;
            m_runs.push_back(std::move(run));
        }
        mergeRuns();
    }

    bool operator==(const AttributedString& other) const
    {
        if (m_string != other.m_string || m_runs.size() != other.m_runs.size())
            return false;
        for (size_t i = 0; i < m_runs.size(); ++i) {
            const Run& a = m_runs[i];
            const Run& b = other.m_runs[i];
            if (a.start != b.start || a.length != b.length || a.attributes != b.attributes)
                return false;
        }
        return true;
    }

private:
    const Run* runAt(qsizetype index) const
    {
        if (index < 0 || index >= m_string.size())
            return nullptr;
        auto it = std::upper_bound(m_runs.begin(), m_runs.end(), index,
                                   [](qsizetype i, const Run& run) { return i < run.start; });
        return it == m_runs.begin() ? nullptr : &*(it - 1);
    }

    // Splits the runs at the range's ends, edits the runs inside, merges.
    template <class Edit>
    void editRange(qsizetype start, qsizetype length, Edit edit)
    {
        start = std::clamp<qsizetype>(start, 0, m_string.size());
        const qsizetype end = std::clamp<qsizetype>(start + std::max<qsizetype>(length, 0), start,
                                                    m_string.size());
        if (start == end)
            return;
        splitAt(start);
        splitAt(end);
        for (Run& run : m_runs) {
            if (run.start >= start && run.start + run.length <= end)
                edit(run.attributes);
        }
        mergeRuns();
    }

    void splitAt(qsizetype index)
    {
        for (size_t i = 0; i < m_runs.size(); ++i) {
            Run& run = m_runs[i];
            if (index > run.start && index < run.start + run.length) {
                Run tail{index, run.start + run.length - index, run.attributes};
                run.length = index - run.start;
                m_runs.insert(m_runs.begin() + qsizetype(i) + 1, std::move(tail));
                return;
            }
        }
    }

    void mergeRuns()
    {
        std::vector<Run> merged;
        for (Run& run : m_runs) {
            if (run.length <= 0)
                continue;
            if (!merged.empty() && merged.back().attributes == run.attributes)
                merged.back().length += run.length;
            else
                merged.push_back(std::move(run));
        }
        m_runs = std::move(merged);
    }

    QString m_string;
    std::vector<Run> m_runs;
};
