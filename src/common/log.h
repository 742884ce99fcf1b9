// Error logging in the library's one form: syslog at LOG_ERR, prefixed with
// "source:line:function(): ". The host owns the log's identity and facility;
// the library never opens or closes it.
#ifndef ZRCOMM_SRC_COMMON_LOG_H
#define ZRCOMM_SRC_COMMON_LOG_H

namespace zrcomm::detail {

// printf-style; errno is as it was at the call when the function returns.
void Log(const char* source, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace zrcomm::detail

#define ZR_LOG(source, ...) ::zrcomm::detail::Log(source, __LINE__, __func__, __VA_ARGS__)

#endif  // ZRCOMM_SRC_COMMON_LOG_H
