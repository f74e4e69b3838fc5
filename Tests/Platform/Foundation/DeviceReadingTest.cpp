#include "Platform/Foundation/DeviceReading.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A device without a size, as a pipe is.
class Stream : public QIODevice
{
public:
    explicit Stream(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_data.size() - m_at);
        memcpy(data, m_data.constData() + m_at, size_t(count));
        m_at += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_at = 0;
};

} // namespace

// A small file read within a large limit takes the memory of the file, not
// of the limit; more than the limit shows as one byte past it.
TEST(DeviceReading, ReadsUpToOneBytePastTheLimitWithoutReservingIt)
{
    QTemporaryDir folder;
    QFile file(folder.filePath("small"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("twelve bytes");
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray all = DeviceReading::readAtMost(file, qint64(256) * 1024 * 1024);
    EXPECT_EQ(all, QByteArray("twelve bytes"));
    EXPECT_LT(all.capacity(), 1024 * 1024);

    ASSERT_TRUE(file.seek(0));
    EXPECT_EQ(DeviceReading::readAtMost(file, 5), QByteArray("twelve"));
    ASSERT_TRUE(file.seek(0));
    EXPECT_EQ(DeviceReading::readAtMost(file, 12), QByteArray("twelve bytes"));

    const QByteArray large(300 * 1024, 'x');
    Stream stream(large);
    EXPECT_EQ(DeviceReading::readAtMost(stream, 200 * 1024).size(), 200 * 1024 + 1);
    Stream whole(large);
    EXPECT_EQ(DeviceReading::readAtMost(whole, 1024 * 1024), large);
}
