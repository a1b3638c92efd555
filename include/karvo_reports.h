/*
 * karvo_reports.h - the C interface of libkarvo_reports.so.
 *
 * The host loads the library (dlopen), calls DBSync with its open database
 * session, calls any of the window exports any number of times, and calls
 * LibExit as its last call before it unloads the library. Every export runs on
 * the host's user-interface thread (the thread that runs the Qt event loop).
 *
 * This is the 64-bit Linux form of the interface: values that carry a handle
 * are pointer-sized (intptr_t); the other values keep their 32-bit width and the
 * window exports' "modal" flag stays one byte.
 *
 * The exports catch nothing: a failure inside one of them leaves it as a C++
 * exception derived from std::exception (karvo::Exception, whose what() is the
 * message). The host is a C++ program built with the same toolchain.
 */
#ifndef KARVO_REPORTS_H
#define KARVO_REPORTS_H

#include <stdint.h>

#if defined(__GNUC__)
#define KARVO_API __attribute__((visibility("default")))
#else
#define KARVO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Session hand-over. `host_database` is the handle of the host's open database
 * session (see karvo::HostSession in the README); the other two values are
 * ignored. */
KARVO_API void DBSync(int32_t reserved1, intptr_t host_database, int32_t reserved3);

/* Window exports: `reserved` is ignored; modal != 0 shows the window modally
 * and returns when it is closed, modal == 0 shows it and returns at once. */
KARVO_API void Ex_F_Rel_Apuracao_ICMS(int32_t reserved, uint8_t modal);
KARVO_API void Ex_F_Rel_Apuracao_ICMS_Saida(int32_t reserved, uint8_t modal);
KARVO_API void Ex_F_Rel_Detalhamento_Entrada_UF(int32_t reserved, uint8_t modal);
KARVO_API void Ex_F_Rel_Detalhamento_Saida_UF(int32_t reserved, uint8_t modal);
KARVO_API void Ex_F_AliquotaCFOPEntradaSaida(int32_t reserved, uint8_t modal);

/* Frees the library's shared objects. No export may be called afterwards. */
KARVO_API void LibExit(void);

#ifdef __cplusplus
}
#endif

#endif /* KARVO_REPORTS_H */
