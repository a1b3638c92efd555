#pragma once
// --sign, --sign-module and --sign-pin-file: the signing credential of the
// commands that write or make books again (render, books, books verify).

#include "platform/sign/signer.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <optional>

namespace karvo::hostapp {

struct SignOptions {
    QCommandLineOption source, module, pinFile;

    SignOptions();
    void addTo(QCommandLineParser &parser) const;
    // The credential given (unset without --sign); none, with the message in
    // `error`, when --sign-module or --sign-pin-file come without --sign.
    std::optional<sign::SignerSource> read(const QCommandLineParser &parser, QString &error) const;
};

} // namespace karvo::hostapp
