// A document's settings: compatibility, view, write-protection, hyphenation
// and mail-merge settings, made on first read and kept in the document's
// bag (a cloned document gets copies of its own on first read); their
// properties keep what is set. The write protection keeps a
// salted SHA-256 digest of its password, never the text. The connection
// strings and queries of the mail-merge settings and their office
// data-source object are only kept: nothing opens or runs them.

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "model/formatting.h"
#include "model/model.h"
#include "model/nodes.h"
#include "model/object_lists.h"

namespace standin::interop::model {
namespace {

// Answers the settings getters of a document and the calls on the objects they return. A getter
// looks in its owner's property bag under a fixed key, makes the object when the key is missing,
// stores it and returns a handle to that same object, so later calls act on what the bag keeps.
// Compatibility, view, hyphenation and write protection are bag parts that copy themselves;
// mail-merge settings and what hangs below them are plain model objects, which copy_of duplicates
// for Clone. Impls constants bind handlers to member names, and a self of the wrong type gives a
// neutral or default result.
constexpr const char* kCompatibilityName = "Ardvel.Inkmere.Settings.CompatibilityOptions";
constexpr const char* kViewOptionsName = "Ardvel.Inkmere.Settings.ViewOptions";
constexpr const char* kWriteProtectionName = "Ardvel.Inkmere.Settings.WriteProtection";
constexpr const char* kHyphenationName = "Ardvel.Inkmere.Settings.HyphenationOptions";
constexpr const char* kMailMergeName = "Ardvel.Inkmere.Settings.MailMergeSettings";
constexpr const char* kOdsoName = "Ardvel.Inkmere.Settings.Odso";
constexpr const char* kFieldMapName = "Ardvel.Inkmere.Settings.OdsoFieldMapData";
constexpr const char* kRecipientName = "Ardvel.Inkmere.Settings.OdsoRecipientData";
constexpr const char* kFieldMapsName = "Ardvel.Inkmere.Settings.OdsoFieldMapDataCollection";
constexpr const char* kRecipientsName = "Ardvel.Inkmere.Settings.OdsoRecipientDataCollection";

// ---- a salted digest of the password ---------------------------------------------------------------

class Sha256 {
public:
    // Feeds the input byte by byte into the 64-byte block and compresses it whenever it is full,
    // so a message may arrive in pieces of any size. Between calls fill_ stays below 64; length_
    // counts every byte that passes here, the padding of finish included.
    void update(const uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            block_[fill_++] = data[i];
            if (fill_ == 64) {
                compress();
                fill_ = 0;
            }
        }
        length_ += size;
    }
    // Pads the message, compresses what is left and returns the digest. The padding changes the
    // block, the length and the state, so an object gives one digest and is then spent; a further
    // message needs a new Sha256.
    std::array<uint8_t, 32> finish() {
        // Must be taken before the padding goes through update, which adds to length_. For 20
        // bytes of input it is 160.
        const uint64_t bits = length_ * 8;
        const uint8_t one = 0x80;
        // The mark byte always goes in, then zeros up to position 56, which leaves eight bytes for
        // the length. With 20 bytes in the block the mark makes 21 and 35 zeros follow. With 60
        // bytes the mark and three zeros fill the block, it is compressed, and 56 zeros start
        // another one.
        update(&one, 1);
        const uint8_t zero = 0;
        while (fill_ != 56) update(&zero, 1);
        // The bit length goes in high byte first and fills positions 56 to 63, so the last of
        // these updates compresses the final block. The state is complete only after this loop.
        for (int i = 7; i >= 0; --i) {
            const auto byte = static_cast<uint8_t>(bits >> (i * 8));
            update(&byte, 1);
        }
        std::array<uint8_t, 32> out{};
        // Each state word is written high byte first, whatever the byte order of the machine:
        // 0x6a09e667 would come out as 6a 09 e6 67.
        for (std::size_t i = 0; i < 8; ++i)
            for (std::size_t j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<uint8_t>(state_[i] >> (24 - j * 8));
        return out;
    }

private:
    // n must lie between 1 and 31, since a shift by 32 is undefined for a 32-bit value. The
    // callers here use constants from 2 to 25.
    static uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
    void compress() {
        static constexpr uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        uint32_t w[64];
        // The first 16 words are the block itself, read high byte first: the bytes 61 62 63 80
        // give 0x61626380.
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t{block_[i * 4]} << 24) | (uint32_t{block_[i * 4 + 1]} << 16) |
                   (uint32_t{block_[i * 4 + 2]} << 8) | uint32_t{block_[i * 4 + 3]};
        // Each further word mixes the words 16, 15, 7 and 2 places back, so the loop has to run
        // upwards from 16. The sums are meant to wrap at 32 bits, which unsigned arithmetic
        // guarantees.
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The order of these assignments matters: each variable takes its neighbour's old
            // value before that neighbour is overwritten. e needs the old d, and a comes last
            // because b takes the old a.
            h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        // The result is added to the state from before the block, not put in its place, so the
        // state depends on all blocks so far and on their order.
        state_[0] += a, state_[1] += b, state_[2] += c, state_[3] += d;
        state_[4] += e, state_[5] += f, state_[6] += g, state_[7] += h;
    }

    uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint8_t block_[64] = {};
    std::size_t fill_ = 0;
    uint64_t length_ = 0;
};

using Digest = std::array<uint8_t, 32>;
using Salt = std::array<uint8_t, 16>;

// The digest of the salt and the password's UTF-16 code units, read from
// the lent view (no copy of the text is made).
Digest digest_of(const Salt& salt, const c::PyStrView& password) {
    // Both set and validate get their digest here, with the salt first and the text after it. A
    // change to this order or to the encoding below would make digests that are already kept stop
    // matching their passwords.
    Sha256 sha;
    sha.update(salt.data(), salt.size());
    for (int32_t i = 0; i < password.length; ++i) {
        const uint32_t cp = code_point_at(password, i);
        char16_t units[2];
        std::size_t n = 1;
        // A code point above 0xFFFF becomes a surrogate pair. For U+1F600 the rest is 0xF600: its
        // upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
        if (cp >= 0x10000) {
            units[0] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units[1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            n = 2;
        } else {
            units[0] = static_cast<char16_t>(cp);
        }
        for (std::size_t u = 0; u < n; ++u) {
            // Each unit is hashed low byte first, so "A" contributes 41 00 on any machine.
            const uint8_t bytes[2] = {static_cast<uint8_t>(units[u] & 0xFF), static_cast<uint8_t>(units[u] >> 8)};
            sha.update(bytes, 2);
        }
    }
    return sha.finish();
}

// The flag, the salt and the digest belong together: without protection the salt and the digest
// are all zero, and with it the digest was made from exactly this salt. They are fields and not
// bag values, so copy_part has to carry them over itself.
class WriteProtectionObject : public ModelObject, public Part {
public:
    WriteProtectionObject() : ModelObject(kWriteProtectionName) {}
    std::shared_ptr<Part> copy_part() const override {
        auto copy = std::make_shared<WriteProtectionObject>();
        copy->bag() = bag();
        copy->protected_ = protected_;
        // The salt has to travel with the digest, or the copy would refuse the password that the
        // original accepts.
        copy->salt_ = salt_;
        copy->digest_ = digest_;
        return copy;
    }
    bool is_protected() const { return protected_; }
    void set(const c::PyStrView* password) {
        // A null or empty password takes the protection off and wipes the salt and the digest, so
        // nothing of the earlier password's digest stays behind.
        if (is_null(password) || password->length == 0) {
            protected_ = false;
            salt_.fill(0);
            digest_.fill(0);
            return;
        }
        // A new salt is drawn on each call, so setting the same password twice gives two different
        // digests. The salt must be complete before the digest is made from it.
        std::random_device random;
        for (auto& byte : salt_) byte = static_cast<uint8_t>(random());
        digest_ = digest_of(salt_, *password);
        protected_ = true;
    }
    bool validate(const c::PyStrView* password) const {
        // Without protection no password is valid, not even an empty one; a false answer therefore
        // does not tell a wrong password from a document that has none.
        if (!protected_ || is_null(password)) return false;
        const Digest d = digest_of(salt_, *password);
        // Differences are gathered over all 32 bytes without an early exit, so the loop runs
        // equally long wherever the first difference lies. diff stays 0 only when each pair of
        // bytes is equal.
        uint8_t diff = 0;
        for (std::size_t i = 0; i < d.size(); ++i) diff |= static_cast<uint8_t>(d[i] ^ digest_[i]);
        return diff == 0;
    }

private:
    bool protected_ = false;
    Salt salt_{};
    Digest digest_{};
};

const Impls set_password{{"WriteProtection::call_000_SetPassword"}, [](const Call& call) {
                             // The password is used as a lent view during the call; set keeps
                             // nothing that points into it.
                             if (auto self = self_model<WriteProtectionObject>(call)) self->set(call[0].str);
                             return void_result();
                         }};
const Impls validate_password{{"WriteProtection::call_000_ValidatePassword"}, [](const Call& call) {
                                  auto self = self_model<WriteProtectionObject>(call);
                                  return int_result(self && self->validate(call[0].str) ? 1 : 0);
                              }};
const Impls is_write_protected{{"WriteProtection::get_IsWriteProtected"}, [](const Call& call) {
                                   auto self = self_model<WriteProtectionObject>(call);
                                   return int_result(self && self->is_protected() ? 1 : 0);
                               }};

// ---- defaults -------------------------------------------------------------------------------------------

bool view_defaults(std::string_view name, Value& out) {
    // Names without a default return false and leave out untouched. The other default functions
    // below follow the same rule, so a new default needs only another branch.
    if (name == "ViewType") {
        out = Value::of_int(1);  // ViewType.PAGE_LAYOUT
    } else if (name == "ZoomPercent") {
        out = Value::of_int(100);
    } else {
        return false;
    }
    return true;
}

bool hyphenation_defaults(std::string_view name, Value& out) {
    if (name == "HyphenationZone") {
        // An inch has 1440 twips, and 1440 / 4 = 360.
        out = Value::of_int(360);  // a quarter inch, in twips
    } else if (name == "HyphenateCaps") {
        out = Value::of_int(1);
    } else {
        return false;
    }
    return true;
}

bool mail_merge_defaults(std::string_view name, Value& out) {
    if (name == "CheckErrors") {
        out = Value::of_int(2);  // MailMergeCheckErrors.PAUSE_ON_ERROR
    } else if (name == "DataType") {
        out = Value::of_int(-1);  // MailMergeDataType.NONE
    } else if (name == "ActiveRecord") {
        out = Value::of_int(1);
    } else {
        return false;
    }
    return true;
}

bool odso_defaults(std::string_view name, Value& out) {
    if (name == "DataSourceType") {
        out = Value::of_int(7);  // OdsoDataSourceType.NONE
    } else if (name == "ColumnDelimiter") {
        // The delimiter is kept as the number of its character, so the comma is stored as 44.
        out = Value::of_int(u',');
    } else {
        return false;
    }
    return true;
}

bool field_map_defaults(std::string_view name, Value& out) {
    if (name != "Type") return false;
    out = Value::of_int(1);  // OdsoFieldMappingType.NULL
    return true;
}

std::shared_ptr<ModelObject> with_defaults(const char* type_name, DefaultsFn defaults) {
    // Makes a plain ModelObject, which is not a Part: it has no copy_part, and copies of it come
    // from copy_of, which has to be given the defaults again.
    auto object = std::make_shared<ModelObject>(type_name);
    object->bag() = PropertyBag(defaults);
    return object;
}

// ---- a document's settings, made on first read ------------------------------------------------------------

// Settings that a document owns as a part of its bag.
class SettingsObject : public ModelObject, public Part {
public:
    // The defaults are kept beside the bag because copy_part has to pass them to the constructor
    // of the copy. They may be null, as for the compatibility options.
    SettingsObject(const char* type_name, DefaultsFn defaults) : ModelObject(type_name), defaults_(defaults) {
        bag() = PropertyBag(defaults);
    }
    std::shared_ptr<Part> copy_part() const override {
        auto copy = std::make_shared<SettingsObject>(type_name().c_str(), defaults_);
        // The constructor has just given the copy a bag with defaults only; this assignment
        // replaces it with the values set so far.
        copy->bag() = bag();
        return copy;
    }

private:
    DefaultsFn defaults_;
};

template <typename T, typename Make>
Result owned_part(const Call& call, std::string_view key, Make make) {
    ObjectPtr self = self_object(call.self);
    PropertyBag* bag = self ? properties_of(self) : nullptr;
    // A self that is missing or has no property bag gives the neutral result, and make is not run.
    if (bag == nullptr) return neutral(call);
    return handle_result(part_of<T>(*bag, key, make));
}

template <typename Make>
Result first_read(const Call& call, std::string_view key, Make make) {
    ObjectPtr self = self_object(call.self);
    PropertyBag* bag = self ? properties_of(self) : nullptr;
    if (bag == nullptr) return neutral(call);
    // A value that was stored counts even when its object is null: the getter then returns null
    // and does not make a new object.
    if (const Value* v = bag->find(key); v != nullptr) return handle_result(v->object);
    ObjectPtr made = make();
    // The bag and the caller share one object, so what is set through the returned handle shows up
    // in the next read.
    bag->set(key, Value::of_object(made));
    return handle_result(std::move(made));
}

const Impls document_compatibility{{"Document::get_CompatibilityOptions"}, [](const Call& call) {
                                       return owned_part<SettingsObject>(call, "~CompatibilityOptions", [] {
                                           // Null defaults: the compatibility options have no
                                           // default function of their own.
                                           return std::make_shared<SettingsObject>(kCompatibilityName, nullptr);
                                       });
                                   }};
const Impls document_view{{"Document::get_ViewOptions"}, [](const Call& call) {
                              return owned_part<SettingsObject>(call, "~ViewOptions", [] {
                                  return std::make_shared<SettingsObject>(kViewOptionsName, view_defaults);
                              });
                          }};
const Impls document_protection{{"Document::get_WriteProtection"}, [](const Call& call) {
                                    return owned_part<WriteProtectionObject>(
                                        call, "~WriteProtection", [] { return std::make_shared<WriteProtectionObject>(); });
                                }};
const Impls document_hyphenation{{"Document::get_HyphenationOptions"}, [](const Call& call) {
                                     return owned_part<SettingsObject>(call, "~HyphenationOptions", [] {
                                         return std::make_shared<SettingsObject>(kHyphenationName, hyphenation_defaults);
                                     });
                                 }};
const Impls document_mail_merge{{"Document::get_MailMergeSettings"}, [](const Call& call) {
                                    // Goes through first_read and not owned_part, because the
                                    // mail-merge settings are a plain ModelObject and not a Part.
                                    return first_read(call, "MailMergeSettings", [] {
                                        return with_defaults(kMailMergeName, mail_merge_defaults);
                                    });
                                }};

const Impls new_hyphenation{{"HyphenationOptions::ctor_000_HyphenationOptions"}, [](const Call&) {
                                return handle_result(with_defaults(kHyphenationName, hyphenation_defaults));
                            }};

// The version the options were last optimised for; the options themselves stay.
const Impls optimize_for{{"CompatibilityOptions::call_000_OptimizeFor"}, [](const Call& call) {
                             if (auto self = self_model<ModelObject>(call))
                                 self->bag().set("~OptimizedFor", Value::of_int(call[0].i32));
                             return void_result();
                         }};

// ---- mail-merge settings and the office data-source object ---------------------------------------------

std::shared_ptr<ModelObject> copy_of(const ModelObject& from, DefaultsFn defaults);

std::shared_ptr<ObjectList> copy_list(const ObjectPtr& object, const char* type_name, DefaultsFn defaults) {
    auto from = std::dynamic_pointer_cast<ObjectList>(object);
    // A null object or one that is no ObjectList gives null, which copy_of then stores under the
    // same name.
    if (!from) return nullptr;
    auto copy = new_object_list(type_name);
    for (const ObjectPtr& item : from->objects) {
        // Model objects are copied one by one, so changing an item of the copy leaves the
        // original's item alone. An item of another kind is shared between both lists.
        auto model = std::dynamic_pointer_cast<ModelObject>(item);
        copy->objects.push_back(model ? ObjectPtr(copy_of(*model, defaults)) : item);
    }
    return copy;
}

// A copy of the values; an office data-source object's collections and the
// settings' office data-source object are copied with their items.
std::shared_ptr<ModelObject> copy_of(const ModelObject& from, DefaultsFn defaults) {
    // The type name comes from the source, but the defaults cannot be read from it, so the caller
    // has to pass the ones that fit the type.
    auto copy = with_defaults(from.type_name().c_str(), defaults);
    for (const auto& [name, value] : from.bag().values()) {
        // Copies the nested object with its own defaults, and that call meets the two collections
        // below. Cloning mail-merge settings thus goes from the settings to Odso, to FieldMapDatas
        // and to each item. A null Odso falls through and is stored as null.
        if (name == "Odso" && value.object) {
            if (auto odso = std::dynamic_pointer_cast<ModelObject>(value.object)) {
                copy->bag().set(name, Value::of_object(copy_of(*odso, odso_defaults)));
                continue;
            }
        }
        if (name == "FieldMapDatas") {
            copy->bag().set(name, Value::of_object(copy_list(value.object, kFieldMapsName, field_map_defaults)));
        } else if (name == "RecipientDatas") {
            copy->bag().set(name, Value::of_object(copy_list(value.object, kRecipientsName, nullptr)));
        } else {
            // Any other value is handed over as it is; an object under a name not treated above is
            // not duplicated here.
            copy->bag().set(name, value);
        }
    }
    return copy;
}

const Impls new_mail_merge{{"MailMergeSettings::ctor_000_MailMergeSettings"}, [](const Call&) {
                               return handle_result(with_defaults(kMailMergeName, mail_merge_defaults));
                           }};
const Impls mail_merge_clear{{"MailMergeSettings::call_000_Clear"}, [](const Call& call) {
                                 // This drops the stored Odso together with the plain values, so
                                 // the next get_Odso makes a new one.
                                 if (auto self = self_model<ModelObject>(call)) self->bag().clear();
                                 return void_result();
                             }};
const Impls mail_merge_clone{{"MailMergeSettings::call_000_Clone"}, [](const Call& call) {
                                 auto self = self_model<ModelObject>(call);
                                 return self ? handle_result(copy_of(*self, mail_merge_defaults)) : neutral(call);
                             }};
const Impls mail_merge_odso{{"MailMergeSettings::get_Odso"}, [](const Call& call) {
                                return first_read(call, "Odso", [] { return with_defaults(kOdsoName, odso_defaults); });
                            }};

const Impls new_odso{{"Odso::ctor_000_Odso"},
                     [](const Call&) { return handle_result(with_defaults(kOdsoName, odso_defaults)); }};
const Impls odso_clone{{"Odso::call_000_Clone"}, [](const Call& call) {
                           auto self = self_model<ModelObject>(call);
                           return self ? handle_result(copy_of(*self, odso_defaults)) : neutral(call);
                       }};
const Impls odso_field_maps{{"Odso::get_FieldMapDatas"}, [](const Call& call) {
                                return first_read(call, "FieldMapDatas", [] { return new_object_list(kFieldMapsName); });
                            }};
const Impls odso_recipients{{"Odso::get_RecipientDatas"}, [](const Call& call) {
                                return first_read(call, "RecipientDatas",
                                                  [] { return new_object_list(kRecipientsName); });
                            }};

const Impls new_field_map{{"OdsoFieldMapData::ctor_000_OdsoFieldMapData"}, [](const Call&) {
                              return handle_result(with_defaults(kFieldMapName, field_map_defaults));
                          }};
const Impls field_map_clone{{"OdsoFieldMapData::call_000_Clone"}, [](const Call& call) {
                                auto self = self_model<ModelObject>(call);
                                return self ? handle_result(copy_of(*self, field_map_defaults)) : neutral(call);
                            }};
const Impls new_recipient{{"OdsoRecipientData::ctor_000_OdsoRecipientData"},
                          [](const Call&) { return handle_result(std::make_shared<ModelObject>(kRecipientName)); }};
const Impls recipient_clone{{"OdsoRecipientData::call_000_Clone"}, [](const Call& call) {
                                auto self = self_model<ModelObject>(call);
                                // A recipient has no default function, in the constructor above as
                                // well as here, so its copy gets none either.
                                return self ? handle_result(copy_of(*self, nullptr)) : neutral(call);
                            }};

const Impls new_field_maps{{"OdsoFieldMapDataCollection::ctor_000_OdsoFieldMapDataCollection"},
                           [](const Call&) { return handle_result(new_object_list(kFieldMapsName)); }};
const Impls new_recipients{{"OdsoRecipientDataCollection::ctor_000_OdsoRecipientDataCollection"},
                           [](const Call&) { return handle_result(new_object_list(kRecipientsName)); }};

// The lists hold no null item: Add and the item assignment refuse one.
bool item_of(const Arg& arg, ObjectPtr& out) {
    // False comes back in two cases: the argument could not be turned into an object, or it was
    // null and the exception for "value" was raised. Callers must not use out then.
    if (!arg_object(arg, out)) return false;
    if (out) return true;
    raise_null_argument("value");
    return false;
}

// Add: the index of the new item.
const Impls odso_lists_add{{"OdsoFieldMapDataCollection::call_000_Add", "OdsoRecipientDataCollection::call_000_Add"},
                           [](const Call& call) {
                               auto list = self_model<ObjectList>(call);
                               ObjectPtr value;
                               // -1 is the answer for a failed Add, and the list stays as it was.
                               if (!list || !item_of(call[0], value)) return int_result(-1);
                               list->objects.push_back(std::move(value));
                               // The size is read after the push: the third item added returns 2.
                               return int_result(static_cast<int32_t>(list->objects.size() - 1));
                           }};
const Impls odso_lists_clear{
    {"OdsoFieldMapDataCollection::call_000_Clear", "OdsoRecipientDataCollection::call_000_Clear"}, object_list_clear};
const Impls odso_lists_remove_at{
    {"OdsoFieldMapDataCollection::call_000_RemoveAt", "OdsoRecipientDataCollection::call_000_RemoveAt"},
    object_list_remove_at};
const Impls odso_lists_count{
    {"OdsoFieldMapDataCollection::get_Count", "OdsoRecipientDataCollection::get_Count"}, object_list_count};
const Impls odso_lists_item{
    {"OdsoFieldMapDataCollection::btp_SqGetItem", "OdsoRecipientDataCollection::btp_SqGetItem"}, object_list_item};
const Impls odso_lists_set_item{
    {"OdsoFieldMapDataCollection::btp_SqSetItem", "OdsoRecipientDataCollection::btp_SqSetItem"},
    [](const Call& call) {
        ObjectPtr value;
        // The value is checked before object_list_set_item looks at the call, so a null value is
        // refused whatever the index is.
        if (!item_of(call[1], value)) {
            Result r;
            r.kind = ResultKind::kI32;
            r.i32 = -1;
            return r;
        }
        return object_list_set_item(call);
    }};

}  // namespace
}  // namespace standin::interop::model
