#pragma once

#include <QByteArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

// Every target's entry point, called by libFuzzer or by the corpus replay driver.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// The input as bytes, without copying.
inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                   static_cast<qsizetype>(size));
}

// The input parsed as JSON; a null document when it is not JSON.
inline QJsonDocument fuzzJson(const uint8_t *data, size_t size)
{
    return QJsonDocument::fromJson(fuzzBytes(data, size));
}

// A core application for targets whose objects need one (timers, signals); made once.
void ensureFuzzApplication();
