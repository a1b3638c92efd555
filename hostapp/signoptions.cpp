/*
 * Declares the three signing options and turns what was parsed into a signer source. The same
 * option objects serve to register and to query, so addTo has to run on a parser before it parses
 * and read only afterwards.
 */
#include "signoptions.h"

#include "hosttexts.h"

namespace karvo::hostapp {

SignOptions::SignOptions()
    : source(QStringLiteral("sign"),
             hostText("Assina o PDF com o certificado de um arquivo PKCS#12 ou de um URI PKCS#11 "
                      "(pkcs11:token=...;object=...). A senha ou o PIN vem de KARVO_SIGN_PIN ou "
                      "de --sign-pin-file, nunca da linha de comando."),
             QStringLiteral("SOURCE")),
      module(QStringLiteral("sign-module"), hostText("O módulo PKCS#11 do token (padrão: a configuração do p11-kit)."),
             QStringLiteral("PATH")),
      pinFile(QStringLiteral("sign-pin-file"), hostText("O arquivo com a senha ou o PIN do certificado."),
              QStringLiteral("FILE"))
{
}

void SignOptions::addTo(QCommandLineParser &parser) const
{
    parser.addOptions({source, module, pinFile});
}

std::optional<sign::SignerSource> SignOptions::read(const QCommandLineParser &parser, QString &error) const
{
    if (!parser.isSet(source) && (parser.isSet(module) || parser.isSet(pinFile))) {
        error = hostText("--sign-module e --sign-pin-file só valem com --sign");
        return std::nullopt;
    }
    // No option has a default, so without --sign this returns a source whose three texts are
    // empty. An empty optional therefore means an error, not unsigned output.
    return sign::SignerSource{parser.value(source), parser.value(module), parser.value(pinFile)};
}

} // namespace karvo::hostapp
