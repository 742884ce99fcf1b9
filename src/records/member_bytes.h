// Builds catalogue rows from member pointers, so that a row names its member
// once and derives the member's size and address from it.
#ifndef ZRCOMM_SRC_RECORDS_MEMBER_BYTES_H
#define ZRCOMM_SRC_RECORDS_MEMBER_BYTES_H

#include <cstdint>

#include "zrcomm/catalogue.h"

namespace zrcomm::detail {

template <typename T>
struct MemberPointerTraits;
template <typename Record, typename Member>
struct MemberPointerTraits<Member Record::*> {
  using RecordType = Record;
  using MemberType = Member;
};

template <auto M>
unsigned char* MemberBytes(void* record) {
  using Record = typename MemberPointerTraits<decltype(M)>::RecordType;
  return reinterpret_cast<unsigned char*>(&(static_cast<Record*>(record)->*M));
}

template <auto M>
constexpr uint16_t MemberSize() {
  return sizeof(typename MemberPointerTraits<decltype(M)>::MemberType);
}

}  // namespace zrcomm::detail

#define ZR_FIELD(record, id, enc, member, bit, scope, omit)                                        \
  ZrFieldInfo {                                                                                    \
    id, scope, ZrEncoding::enc, bit, omit, #member, zrcomm::detail::MemberSize<&record::member>(), \
        &zrcomm::detail::MemberBytes<&record::member>                                              \
  }

#endif  // ZRCOMM_SRC_RECORDS_MEMBER_BYTES_H
