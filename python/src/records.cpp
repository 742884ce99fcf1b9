// Record and Channel: an attribute for every member that the catalogue
// lists, the channel maps, the tool's JSON shape as dicts, equality and
// repr. Also the catalogue and the layout table themselves, read-only.
#include <pybind11/stl.h>
#include <pybind11/stl_bind.h>
#include <zrcomm/carried_members.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/hex.h>
#include <zrcomm/layouts.h>
#include <zrcomm/record_compare.h>
#include <zrcomm/record_json.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>

#include "common.h"
#include "members.h"

namespace zrpy {

namespace {

// Borrowing takes a new reference to Python's singleton, so the caller gets an object it may
// release. Returned from `__eq__`, it lets Python try the other operand's `__eq__` and then fall
// back to identity, so `Channel() == 5` ends as False without an exception.
py::object NotImplemented() {
  return py::reinterpret_borrow<py::object>(Py_NotImplemented);
}

// The docstrings of the generated properties live as long as the module.
const char* Keep(std::string text) {
  // A deque never moves its elements on `push_back`, so each pointer handed out earlier stays
  // valid. A vector would move its strings as it grows, and the `c_str()` of a short string held
  // inline would then dangle.
  static std::deque<std::string> kept;
  kept.push_back(std::move(text));
  return kept.back().c_str();
}

// Equality goes row by row through the catalogue instead of over the raw structs, so padding bytes
// cannot make two equal channels differ. A member that `ChannelMembers()` does not list has no
// effect on the result.
bool SameChannel(const ZrChConf& a, const ZrChConf& b) {
  for (const ZrFieldInfo* row : ChannelMembers()) {
    if (!ZrSameMember(*row, row->In(a), row->In(b))) return false;
  }
  return true;
}

bool SameChannels(const ZrChannelMap& a, const ZrChannelMap& b) {
  // Equal sizes are a precondition of the loop below, which tests only `i` against its end; with
  // fewer entries in `b`, `j` would run past them. Walking in step also relies on both maps
  // iterating in the same key order.
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !SameChannel(i->second, j->second)) return false;
  }
  return true;
}

bool SameRecord(const ZrCommRequest& a, const ZrCommRequest& b) {
  for (const ZrFieldInfo* row : RequestMembers()) {
    if (!ZrSameMember(*row, row->In(a), row->In(b))) return false;
  }
  // The count and the maps are compared apart from the catalogue rows. Two records with the same
  // channels but `channelCount` 2 and 3 are therefore unequal.
  return a.channelCount == b.channelCount && SameChannels(a.channels, b.channels) &&
         SameChannels(a.channels2, b.channels2);
}

int32_t KeyArgument(py::handle key, const std::string& name) {
  // `PyLong_Check` also accepts subclasses of int, so `True` passes as key 1, while a float such
  // as 1.0 or a text such as "1" is a TypeError.
  if (!PyLong_Check(key.ptr())) {
    throw py::type_error(name + ": a channel key is an int, not " +
                         std::string(Py_TYPE(key.ptr())->tp_name));
  }
  int overflow = 0;
  // An int too large for 64 bits raises nothing here: it sets `overflow` to 1 or -1 and returns
  // -1. Without the `overflow` test below, 2**70 would pass the range check as key -1.
  const long long value = PyLong_AsLongLongAndOverflow(key.ptr(), &overflow);
  // Negative keys within 32 bits are accepted, so -1 is a valid key here; 2147483648 fits in
  // `value` but exceeds `INT32_MAX` and is refused.
  if (overflow != 0 || value < INT32_MIN || value > INT32_MAX) {
    throw py::value_error(name + ": a channel key is a 32-bit int");
  }
  return static_cast<int32_t>(value);
}

// Writes into `channel` member by member and leaves those the dict does not name as they were. A
// throw halfway leaves the earlier members stored, so each caller passes a channel of its own that
// is dropped on failure.
void StoreChannelDict(py::handle object, ZrChConf& channel, const std::string& where,
                      StrReading reading) {
  if (!PyDict_Check(object.ptr())) {
    throw py::type_error(where + ": a channel is a zrcomm.Channel or a dict of its members");
  }
  for (auto item : py::reinterpret_borrow<py::dict>(object)) {
    // `py::str` turns a key of another type into text instead of failing, so a key 5 is looked up
    // as "5" and, if no member has that name, reported as unknown.
    const std::string key = py::str(item.first);
    // In the list form the map key travels inside the channel's own dict. It is no member of the
    // channel, so it is skipped before the lookup that would reject it.
    if (key == kZrChannelKeyKey) continue;
    const ZrFieldInfo* row = ZrChannelMemberNamed(key);
    if (row == nullptr) throw py::value_error(where + ": unknown channel member \"" + key + "\"");
    // The path grows with the nesting, so a bad value is reported under a name such as
    // `channels[3].field24`.
    StoreMember(*row, row->In(channel), item.second, where + "." + key, reading);
  }
}

ZrChConf ChannelArgument(py::handle value, const std::string& where, StrReading reading) {
  // The cast returns by value, so the result is a copy and later changes to the Python `Channel`
  // do not reach it. Anything that is neither a `Channel` nor a dict falls through to the
  // TypeError in `StoreChannelDict`.
  if (py::isinstance<ZrChConf>(value)) return value.cast<ZrChConf>();
  ZrChConf channel;
  StoreChannelDict(value, channel, where, reading);
  return channel;
}

// A channel map from a ChannelMap, a dict {key: Channel or dict} or, as in
// the tool's JSON, a list of dicts that each hold their "key".
ZrChannelMap ChannelMapArgument(py::handle value, const std::string& name,
                                StrReading reading = StrReading::kAttribute) {
  // The whole map is copied, so after `r.channels2 = r.channels` the two maps can be changed
  // independently.
  if (py::isinstance<ZrChannelMap>(value)) return value.cast<ZrChannelMap>();
  // The map is built aside and returned only once every entry has been accepted. An exception in
  // the last entry therefore leaves the map that the caller meant to replace untouched.
  ZrChannelMap channels;
  if (PyDict_Check(value.ptr())) {
    for (auto item : py::reinterpret_borrow<py::dict>(value)) {
      const int32_t key = KeyArgument(item.first, name);
      // A Python dict holds equal ints only once, so this form needs no check for duplicate keys,
      // unlike the list form below.
      channels[key] = ChannelArgument(item.second, name + "[" + std::to_string(key) + "]", reading);
    }
    return channels;
  }
  if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) {
    size_t i = 0;
    for (py::handle object : value) {
      // Until the key has been read, an entry can only be named by its position: a second element
      // without a key is reported as `channels[1]`.
      const std::string where = name + "[" + std::to_string(i++) + "]";
      // The type test must come first, because `reinterpret_borrow` does not check what it wraps.
      // A `Channel` object in a list is refused here too, since it carries no key of its own.
      if (!PyDict_Check(object.ptr()) ||
          !py::reinterpret_borrow<py::dict>(object).contains(kZrChannelKeyKey)) {
        throw py::value_error(where + ": a channel is a dict with a \"key\"");
      }
      const int32_t key = KeyArgument(object[py::str(kZrChannelKeyKey)], where + ".key");
      // This must precede the `channels[key]` below, which would return the existing channel for a
      // repeated key, and the two dicts would silently merge into one.
      if (channels.count(key) != 0) {
        throw py::value_error(where + ": key " + std::to_string(key) + " appears twice");
      }
      // From here on the entry is named by its key, not its position: if the element at index 1
      // has key 5, a bad member is reported as `channels[5].field23`. `channels[key]` creates the
      // channel that the call then fills.
      StoreChannelDict(object, channels[key], name + "[" + std::to_string(key) + "]", reading);
    }
    return channels;
  }
  throw py::type_error(name + ": needs a dict of channels, not " +
                       std::string(Py_TYPE(value.ptr())->tp_name));
}

int32_t CountArgument(py::handle value) {
  if (!PyLong_Check(value.ptr())) {
    throw py::type_error(std::string(kZrChannelCountKey) + ": needs an int");
  }
  int overflow = 0;
  const long long count = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  // `overflow` has to be tested as well as the range, as an int beyond 64 bits leaves `count` at
  // -1 and says nothing of its real size. Zero is allowed.
  if (overflow != 0 || count < 0 || count > INT32_MAX) {
    throw py::value_error(std::string(kZrChannelCountKey) + ": must be 0 to 2147483647");
  }
  return static_cast<int32_t>(count);
}

// Fills a record from keyword arguments or a dict: the members, the two
// channel maps and channelCount, which follows the maps unless given.
void StoreRecordItems(const py::dict& items, ZrCommRequest& record, const char* unknownPrefix,
                      StrReading reading) {
  // Items come in the caller's order, so `channelCount` may be seen before or after the maps. The
  // flag puts the decision off until the loop has stored both maps.
  bool countGiven = false;
  for (auto item : items) {
    const std::string key = py::str(item.first);
    if (key == kZrChannelsKey) {
      record.channels = ChannelMapArgument(item.second, key, reading);
    } else if (key == kZrChannels2Key) {
      record.channels2 = ChannelMapArgument(item.second, key, reading);
    } else if (key == kZrChannelCountKey) {
      // A given count is kept even if it does not match the maps: `channelCount=2` beside a
      // channel with key 4 stays 2.
      record.channelCount = CountArgument(item.second);
      countGiven = true;
    } else if (const ZrFieldInfo* row = ZrRequestMemberNamed(key)) {
      StoreMember(*row, row->In(record), item.second, key, reading);
    } else {
      // By now some members may already be stored. Both callers fill a local record and return it
      // only on success, so a half-filled one never reaches Python.
      throw py::value_error(std::string(unknownPrefix) + "unknown member \"" + key + "\"");
    }
  }
  // With channels 0 and 4 and no count given, this yields 5, one more than the highest key. It has
  // to follow the loop, as a map stored later could hold a higher key.
  if (!countGiven) record.channelCount = ChannelCountFor(record);
}

py::dict ChannelDict(const ZrChConf& channel) {
  py::dict object;
  for (const ZrFieldInfo* row : ChannelMembers()) {
    // Unlike the repr, this includes members that still have their default value. The values take
    // the document form rather than the attribute form, which is why `from_dict` reads them back
    // with `StrReading::kDocument`.
    object[row->member] = DictValue(ZrMemberValueOf(*row, row->In(channel)));
  }
  return object;
}

// Exactly the tool's JSON document of the record, as Python reads it.
py::object RecordDict(const ZrCommRequest& record) {
  // Kept for the life of the process: never released after the interpreter.
  static const py::object* loads = new py::object(py::module_::import("json").attr("loads"));
  // The dict is made by writing the JSON text in C++ and parsing it in Python, so there is no
  // second mapping to keep in step with `ZrRecordJson`. `ZrMembersShown` decides which members
  // appear.
  return (*loads)(ZrRecordJson(record, ZrMembersShown(record)));
}

// A member in a repr: its Python value, raw bytes as bytes.fromhex('...').
std::string ReprValue(const ZrFieldInfo& row, const unsigned char* member) {
  if (row.encoding == ZrEncoding::kRaw) {
    // All `memberSize` bytes are written, trailing zeros included, so the text evaluates to a
    // value of the member's full length.
    return "bytes.fromhex('" + ZrHex(member, row.memberSize) + "')";
  }
  return py::repr(MemberValue(row, member));
}

// The members that differ from a new record's, so that a repr stays short.
template <typename Record>
std::string MembersRepr(const Record& record, const std::vector<const ZrFieldInfo*>& rows) {
  // Each instantiation keeps one default record for the whole process, used only for comparison.
  static const Record fresh{};
  std::string text;
  for (const ZrFieldInfo* row : rows) {
    // The test is on the value, not on whether it was ever set: `Record(type=0)` prints as
    // `zrcomm.Record()`, since 0 is what a new record holds.
    if (ZrSameMember(*row, row->In(record), row->In(fresh))) continue;
    if (!text.empty()) text += ", ";
    text += std::string(row->member) + "=" + ReprValue(*row, row->In(record));
  }
  return text;
}

std::string ChannelRepr(const ZrChConf& channel) {
  return "zrcomm.Channel(" + MembersRepr(channel, ChannelMembers()) + ")";
}

std::string ChannelMapRepr(const ZrChannelMap& channels) {
  std::string text = "{";
  for (const auto& [key, channel] : channels) {
    // The opening brace already counts as one character, so a size above 1 means that an entry has
    // been written. Keys 0 and 2 give `{0: zrcomm.Channel(...), 2: zrcomm.Channel(...)}`, and an
    // empty map gives `{}`.
    if (text.size() > 1) text += ", ";
    text += std::to_string(key) + ": " + ChannelRepr(channel);
  }
  return text + "}";
}

std::string RecordRepr(const ZrCommRequest& record) {
  std::string text = MembersRepr(record, RequestMembers());
  // `text` may be empty at each of the next three steps, so the separator is chosen per call. A
  // record with only a count prints as `zrcomm.Record(channelCount=3)`, without a leading comma.
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (record.channelCount != 0) add("channelCount=" + std::to_string(record.channelCount));
  if (!record.channels.empty()) add("channels=" + ChannelMapRepr(record.channels));
  if (!record.channels2.empty()) add("channels2=" + ChannelMapRepr(record.channels2));
  return "zrcomm.Record(" + text + ")";
}

template <typename Record, typename Class>
void DefineMemberProperties(Class& cls, const std::vector<const ZrFieldInfo*>& rows) {
  // The closures copy the `row` pointer, not the row, and live as long as the Python class, so the
  // rows must last that long too. Each row needs a non-null `member`, because it becomes the
  // attribute's name; the catalogue's map switch, which has none, must not be in `rows`.
  for (const ZrFieldInfo* row : rows) {
    cls.def_property(row->member, py::cpp_function([row](const Record& r) {
                       return MemberValue(*row, row->In(r));
                     }),
                     py::cpp_function([row](Record& r, py::handle value) {
                       StoreMember(*row, row->In(r), value, row->member);
                     }),
                     Keep(MemberDoc(*row)));
  }
}

const char* ScopeName(ZrFieldScope scope) {
  // Every scope other than `kRequest` reads as "channel", so a further scope would need a case of
  // its own.
  return scope == ZrFieldScope::kRequest ? "request" : "channel";
}

py::tuple Ids(const uint8_t* ids, int count) {
  // A negative count is taken as zero, since a tuple cannot be created with a negative size; the
  // loop then does not run and the result is empty.
  py::tuple tuple(count > 0 ? count : 0);
  // pybind11 converts `uint8_t` to a Python int, not to a one-character str, so no cast is needed.
  for (int i = 0; i < count; ++i) tuple[i] = ids[i];
  return tuple;
}

}  // namespace

// Turns the library's status into a Python ValueError that carries its reason. `count` is returned
// only when the status is ok.
int32_t ChannelCountFor(const ZrCommRequest& record) {
  int32_t count = 0;
  const ZrStatus counted = ZrChannelCountFor(record, &count);
  if (!counted.ok()) throw py::value_error(counted.reason);
  return count;
}

void BindRecords(py::module_& m) {
  // Channel is registered before ChannelMap so that the signatures pybind11 generates for the
  // map's methods can name the Python class instead of the C++ type.
  py::class_<ZrChConf> channel(m, "Channel", R"doc(
One channel of a configuration request: an attribute for every channel
member of the field catalogue (int for values and flags, str for texts).

    Channel(field23=1, field24="camera")
)doc");
  channel
      .def(py::init([](const py::kwargs& members) {
             ZrChConf made;
             // The keyword arguments are an ordinary dict, so they take the same path as
             // `from_dict`, only with attribute reading. Errors start with the given prefix, as in
             // `Channel().field23`.
             StoreChannelDict(members, made, "Channel()", StrReading::kAttribute);
             return made;
           }),
           "A channel with the given members; every other member keeps its default.")
      .def(
          "to_dict", &ChannelDict,
          "Every member of the channel, each as the zrcomm tool's JSON shows it (without the key).")
      .def_static(
          "from_dict",
          [](py::handle object) {
            // A `Channel` is accepted as well as a dict, and then the result is a copy of it.
            return ChannelArgument(object, "from_dict", StrReading::kDocument);
          },
          py::arg("data"),
          "A channel from a dict of its members, as to_dict() gives; a \"key\" is ignored.")
      .def("__eq__",
           [](const ZrChConf& a, py::handle b) -> py::object {
             if (!py::isinstance<ZrChConf>(b)) return NotImplemented();
             return py::bool_(SameChannel(a, b.cast<const ZrChConf&>()));
           })
      .def("__repr__", &ChannelRepr)
      .def("__copy__", [](const ZrChConf& c) { return ZrChConf(c); })
      .def(
          "__deepcopy__", [](const ZrChConf& c, py::handle) { return ZrChConf(c); },
          py::arg("memo"));
  // Channels are mutable and compare by value, so a hash could change while the object sits in a
  // set or dict. With None, `hash()` raises a TypeError.
  channel.attr("__hash__") = py::none();
  DefineMemberProperties<ZrChConf>(channel, ChannelMembers());

  // `bind_map` supplies item access, iteration and deletion. An item is returned as a reference
  // into the map, so `r.channels[3].field23 = 1` changes the record itself and not a copy.
  py::bind_map<ZrChannelMap>(m, "ChannelMap", R"doc(
A record's channels by key, a mutable mapping of int to Channel that
changes the record in place. Assign a plain dict to replace them all.
)doc")
      .def("__eq__",
           [](const ZrChannelMap& a, py::handle b) -> py::object {
             // Plain dicts are let through so that a map can be compared with a literal. A list is
             // not, although `ChannelMapArgument` could read one.
             if (!py::isinstance<ZrChannelMap>(b) && !PyDict_Check(b.ptr())) {
               return NotImplemented();
             }
             // The dict is first converted to channels, so members it leaves out count as
             // defaults: `{0: {"field23": 1}}` equals a map whose channel 0 has only that member
             // set.
             return py::bool_(SameChannels(a, ChannelMapArgument(b, "other")));
           })
      .def("__repr__", &ChannelMapRepr);

  py::class_<ZrCommRequest> record(m, "Record", R"doc(
One datagram's content: an attribute for every request member of the field
catalogue (int for values and flags, str for texts, bytes for raw members),
`channels` and `channels2` (mappings of key to Channel), `channelCount`
(keys 0 to channelCount - 1 of each map are sent) and, read-only,
`fieldMask`, the presence bits that the decoder set.

    Record(type=6)
    Record(type=1, field04=bytes.fromhex("025ac6120101"), field11="name")

Records compare equal when every member, the channel count and the
channels are; `fieldMask` does not count.
)doc");
  record
      .def(py::init([](const py::kwargs& members) {
             ZrCommRequest made;
             StoreRecordItems(members, made, "Record(): ", StrReading::kAttribute);
             return made;
           }),
           R"doc(A record with the given members, every other member zero. Without
channelCount, it is one more than the highest channel key given.)doc")
      .def("to_dict", &RecordDict, R"doc(
Exactly the zrcomm tool's JSON document of the record (zrcomm decode --json),
as json.loads reads it: "type" first, then the members that a decoded
record's datagram carried (for a record made here, with fieldMask 0, those
that encoding it sends), by name. Ints for values and flags; raw members in
their readable form ("198.18.1.9", "02:5a:c6:12:01:09") or hex; texts as
strings, a byte that is not UTF-8 as \xHH and a backslash that would read as
such an escape doubled; {"hex": "..."} for field35 when bytes after a zero
byte travel. "channels" and "channels2" are lists of channel dicts, each
with its "key" first, when not empty. from_dict() reads it back.
)doc")
      .def_static(
          "from_dict",
          [](py::handle object) {
            // `reinterpret_borrow` below does no type check, so the dict test has to come first.
            // Unlike `Channel.from_dict`, this refuses an instance of its own class.
            if (!PyDict_Check(object.ptr())) {
              throw py::type_error("data: needs a dict of record members, not " +
                                   std::string(Py_TYPE(object.ptr())->tp_name));
            }
            ZrCommRequest made;
            StoreRecordItems(py::reinterpret_borrow<py::dict>(object), made,
                             "data: ", StrReading::kDocument);
            return made;
          },
          py::arg("data"), R"doc(
A record from a dict in the shape of to_dict(), which is the zrcomm tool's
JSON, read as the tool's encode reads it (a text's \xHH escapes are its
bytes). Also taken: raw members as hex, bytes or {"hex": "..."}, texts as
bytes or {"hex": "..."}, a str with surrogate escapes as its bytes, and
"channelCount". Missing members stay zero; channelCount follows the
channels unless given; an unknown key is a ValueError that names it.
)doc")
      .def_property(
          kZrChannelsKey, [](ZrCommRequest& r) -> ZrChannelMap& { return r.channels; },
          [](ZrCommRequest& r, py::handle value) {
            // Assigns into the existing map, so a `ChannelMap` fetched from this record earlier
            // shows the new entries. `channelCount` is left as it was; a caller who adds channels
            // this way sets it separately.
            r.channels = ChannelMapArgument(value, kZrChannelsKey);
          },
          py::return_value_policy::reference_internal,
          "The first channel map (fields 23 to 79 before the map switch), by key.")
      .def_property(
          kZrChannels2Key, [](ZrCommRequest& r) -> ZrChannelMap& { return r.channels2; },
          [](ZrCommRequest& r, py::handle value) {
            r.channels2 = ChannelMapArgument(value, kZrChannels2Key);
          },
          py::return_value_policy::reference_internal,
          "The second channel map (after the map switch, field 59), by key.")
      .def_property(
          kZrChannelCountKey, [](const ZrCommRequest& r) { return r.channelCount; },
          [](ZrCommRequest& r, py::handle value) { r.channelCount = CountArgument(value); },
          "Keys 0 to channelCount - 1 of each channel map are sent; decode() sets it to one "
          "more than the highest key received.")
      .def_property_readonly(
          "fieldMask", [](const ZrCommRequest& r) { return r.fieldMask; },
          "Presence bits that the decoder set (see zrcomm.fields()); 0 in a record made here.")
      .def("__eq__",
           [](const ZrCommRequest& a, py::handle b) -> py::object {
             if (!py::isinstance<ZrCommRequest>(b)) return NotImplemented();
             return py::bool_(SameRecord(a, b.cast<const ZrCommRequest&>()));
           })
      .def("__repr__", &RecordRepr)
      .def("__copy__", [](const ZrCommRequest& r) { return ZrCommRequest(r); })
      .def(
          "__deepcopy__", [](const ZrCommRequest& r, py::handle) { return ZrCommRequest(r); },
          py::arg("memo"));
  // None for the same reason as on Channel: the record's value, and with it any hash, can change
  // at any time.
  record.attr("__hash__") = py::none();
  // The attributes follow from the rows, so a member added to `RequestMembers()` gains its
  // property here and its part in equality and repr without further code.
  DefineMemberProperties<ZrCommRequest>(record, RequestMembers());

  // No constructor is bound, so Python code cannot make a Field and gets them from `fields()`.
  py::class_<ZrFieldInfo>(m, "Field", "One row of the field catalogue.")
      .def_property_readonly(
          "id", [](const ZrFieldInfo& f) { return f.id; }, "The field id on the wire.")
      .def_property_readonly(
          "member", [](const ZrFieldInfo& f) { return f.member; },
          "The attribute it fills (None for the map switch).")
      .def_property_readonly(
          "scope", [](const ZrFieldInfo& f) { return ScopeName(f.scope); },
          "\"request\" (a Record attribute) or \"channel\" (a Channel attribute).")
      .def_property_readonly(
          "encoding", [](const ZrFieldInfo& f) { return ZrEncodingName(f.encoding); },
          "How it travels: \"value\", \"text\", \"raw\", ...")
      .def_property_readonly(
          "size", [](const ZrFieldInfo& f) { return f.memberSize; },
          "Bytes of the member (a text's capacity).")
      .def_property_readonly(
          "presence_bit", [](const ZrFieldInfo& f) { return f.presenceBit; },
          "Its bit of Record.fieldMask, -1 for none.")
      .def_property_readonly(
          "python_type",
          [](const ZrFieldInfo& f) -> std::string {
            // The map switch fills no member, so it is answered before `PythonTypeName` is asked.
            // The result is the text "None", whereas the `member` property gives the None object.
            return f.member == nullptr ? "None" : PythonTypeName(f);
          },
          "\"int\", \"str\" or \"bytes\": the attribute's type.")
      .def("__repr__", [](const ZrFieldInfo& f) {
        return "zrcomm.Field(id=" + std::to_string(f.id) +
               ", member=" + (f.member != nullptr ? "'" + std::string(f.member) + "'" : "None") +
               ", scope='" + ScopeName(f.scope) + "', encoding='" + ZrEncodingName(f.encoding) +
               "')";
      });

  m.def(
      "fields",
      []() {
        py::list rows;
        // Both accessors have the same shape, returning the first row and setting `count`, so one
        // loop serves them. Their order in this list puts the request fields first.
        for (auto* list : {&ZrRequestFields, &ZrChannelFields}) {
          int count = 0;
          const ZrFieldInfo* all = (*list)(&count);
          // With the reference policy each Field wraps the catalogue's own row without copying or
          // owning it, so the table must outlive every Python object made here.
          for (int i = 0; i < count; ++i)
            rows.append(py::cast(&all[i], py::return_value_policy::reference));
        }
        return rows;
      },
      "Every row of the field catalogue: the request fields, then the channel fields, each in "
      "ascending id order.");

  py::class_<ZrLayout>(m, "Layout", "The datagram layout of one request type.")
      .def_property_readonly(
          "type", [](const ZrLayout& l) { return l.type; }, "The request type.")
      .def_property_readonly(
          "name", [](const ZrLayout& l) { return l.name; }, "The name of its body.")
      .def_property_readonly(
          "body", [](const ZrLayout& l) { return Ids(l.body, l.bodyCount); },
          "The request-level field ids after the header, in the order sent.")
      .def_property_readonly(
          "channel_block",
          [](const ZrLayout& l) { return Ids(l.channelBlock, l.channelBlockCount); },
          "The field ids of each channel's block; empty when the type carries no channels.")
      .def_property_readonly(
          "second_map", [](const ZrLayout& l) { return l.secondMap; },
          "Whether channels2 follows the map switch.")
      .def("__repr__", [](const ZrLayout& l) {
        return "zrcomm.Layout(type=" + std::to_string(l.type) + ", name='" + l.name + "')";
      });
  m.def(
      "layout",
      [](int32_t type) -> py::object {
        const ZrLayout* found = ZrFindLayout(type);
        // Tested before the cast so that an unknown type gives None. A layout that is found is
        // wrapped by reference, as the rows of `fields()` are, and Python does not own it.
        if (found == nullptr) return py::none();
        return py::cast(found, py::return_value_policy::reference);
      },
      py::arg("type"), "The layout of a request type, or None for a type without one.");
  m.def(
      "header_fields",
      []() {
        int count = 0;
        const uint8_t* ids = ZrHeaderFields(&count);
        return Ids(ids, count);
      },
      "The common header's field ids, in the order sent.");
  m.def("result_name", &ZrResultName, py::arg("code"),
        "The name of a codec result code (\"kErrChecksum\").");
}

}  // namespace zrpy
