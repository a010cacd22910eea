#pragma once
// The names of a layout file's sections and the [Patient] keys with the record fields they
// fill, shared by the layout writer and the layout parser.

#include <array>
#include <cstddef>
#include <string_view>

#include "persyst/PersystRecords.h"

namespace Korvantis::PersystKeys {

/// Width of the part of `PersystLayRec::Medications` that is written and read.
inline constexpr std::size_t kMedicationsBytes = 200;

/// Every line of a layout file ends with this.
inline constexpr std::string_view kLineEnd = "\r\n";

inline constexpr std::string_view kFileInfo = "[FileInfo]";
inline constexpr std::string_view kChannelMap = "[ChannelMap]";
inline constexpr std::string_view kSampleTimes = "[SampleTimes]";
inline constexpr std::string_view kPatient = "[Patient]";
inline constexpr std::string_view kComments = "[Comments]";

/// A [Patient] key and its char field in `PersystLayRec`.
struct PatientField {
  std::string_view key;
  std::size_t offset;  ///< of the field in the record
  std::size_t width;   ///< bytes written and read (Medications: 200 of its 400)
  bool single;         ///< a one-character field (MI, Sex, Hand)
};

#define KOR_PERSYST_FIELD(key, member, width, single) \
  PatientField { key, offsetof(KorDataTypes::PersystLayRec, member), width, single }

/// The [Patient] keys in the order the writer writes them.
inline constexpr std::array<PatientField, 14> kPatientFields{{
    KOR_PERSYST_FIELD("First", First, 80, false),
    KOR_PERSYST_FIELD("MI", MI, 1, true),
    KOR_PERSYST_FIELD("Last", Last, 80, false),
    KOR_PERSYST_FIELD("Sex", Sex, 1, true),
    KOR_PERSYST_FIELD("Hand", Hand, 1, true),
    KOR_PERSYST_FIELD("BirthDate", BirthDate, 10, false),
    KOR_PERSYST_FIELD("ID", ID, 200, false),
    KOR_PERSYST_FIELD("TestDate", TestDate, 10, false),
    KOR_PERSYST_FIELD("TestTime", TestTime, 12, false),
    KOR_PERSYST_FIELD("Physician", Physician, 80, false),
    KOR_PERSYST_FIELD("Technician", Technician, 80, false),
    KOR_PERSYST_FIELD("Medications", Medications, kMedicationsBytes, false),
    KOR_PERSYST_FIELD("Comments1", Comments1, 200, false),
    KOR_PERSYST_FIELD("Comments2", Comments2, 200, false),
}};

#undef KOR_PERSYST_FIELD

/// The bytes of `field` in `record`.
inline char* FieldBytes(KorDataTypes::PersystLayRec& record, const PatientField& field) {
  return reinterpret_cast<char*>(&record) + field.offset;
}
inline const char* FieldBytes(const KorDataTypes::PersystLayRec& record,
                              const PatientField& field) {
  return reinterpret_cast<const char*>(&record) + field.offset;
}

}  // namespace Korvantis::PersystKeys
