// Signing without cryptography: a signed copy is the source's bytes followed
// by one signature record per signature, a line
//
//     INKMERE-SIGNATURE <hex of the fields, UTF-8, joined by U+001F>
//
// whose fields are the signer's subject and issuer, the certificate's
// thumbprint, the comments and sign time of the sign options, and the
// signature value: a digest of the content with the thumbprint. A signature
// is valid while the content before the first record is unchanged.
//
// A certificate is a test fixture of UTF-8 lines:
//
//     INKMERE TEST CERTIFICATE
//     subject: <name>
//     issuer: <name>
//     password: <digest of the password, 16 hexadecimal digits>
//
// The holder keeps the names and the thumbprint; the bytes and the password
// are only lent for the call, and nothing of them is kept or written out.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "model/object_lists.h"
#include "model/sources.h"

namespace standin::interop::model {
namespace {

// Keeps signatures as text records at the end of the signed data. A certificate's bytes are
// checked and turned into a holder of names and thumbprint; signing reads the source, splits it
// into content and existing records, and writes the content, those records and one new record to
// the target. Loading splits the data the same way and builds a collection of property objects,
// whose validity is worked out at that moment by repeating the digest. Removing signatures writes
// the content part alone. The writer and the parser share one field order and one line prefix, so
// they must be changed together.
constexpr const char* kHolderName = "Ardvel.Inkmere.DigitalSignatures.CertificateHolder";
constexpr const char* kSignatureName = "Ardvel.Inkmere.DigitalSignatures.DigitalSignature";
constexpr const char* kCollectionName = "Ardvel.Inkmere.DigitalSignatures.DigitalSignatureCollection";
constexpr std::string_view kRecord = "INKMERE-SIGNATURE ";
constexpr std::string_view kCertificateMagic = "INKMERE TEST CERTIFICATE";
constexpr int32_t kXmlDsig = 2;  // DigitalSignatureType.XML_DSIG

// Owns copies of its strings, so it outlives the certificate bytes it was made from. Loading a
// signature builds one from a record alone, without any certificate at hand.
class CertificateObject : public ModelObject {
public:
    CertificateObject() : ModelObject(kHolderName) {}
    std::string subject, issuer, thumbprint;  // UTF-8
};

// Folds in one byte at a time, exclusive-or before multiply, wrapping modulo 2^64. The second
// parameter lets a digest be continued: digest64(b, digest64(a)) equals the digest of a followed
// by b.
uint64_t digest64(std::string_view bytes, uint64_t h = 14695981039346656037ull) {
    // The unsigned type matters: a signed char of 0x80 or above would be sign-extended and flip
    // the upper bits of h.
    for (unsigned char ch : bytes) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    return h;
}

// Two lowercase digits per byte, high half first, so the byte 0x1f becomes "1f". unhex accepts
// lowercase digits only, so the table must stay lowercase.
std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char ch : bytes) {
        out += digits[ch >> 4];
        out += digits[ch & 15];
    }
    return out;
}

std::string hex64(uint64_t v) {
    std::string bytes(8, '\0');
    // Filled from the last byte backwards, so the most significant byte comes first and leading
    // zeros stay: 1 becomes "0000000000000001". The fixed 16 digits let digests be compared as
    // strings.
    for (int i = 7; i >= 0; --i, v >>= 8) bytes[static_cast<std::size_t>(i)] = static_cast<char>(v & 0xff);
    return hex(bytes);
}

// The inverse of hex(). An odd length or a character outside 0-9 and a-f gives false, and out may
// then hold the bytes decoded so far; empty text succeeds with empty output.
bool unhex(std::string_view text, std::string& out) {
    auto nibble = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        return -1;
    };
    if (text.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// Digests the UTF-8 form of the password and gives it in the 16-digit form of the certificate's
// password line, so that holder_of can compare the two as text.
std::string password_digest(const c::PyStrView* password) {
    return hex64(digest64(utf8_of(text_of(password))));
}

// ---- certificates ---------------------------------------------------------------------------

void raise_unreadable() {
    raise("System.Security.Cryptography.CryptographicException", std::string("The certificate data cannot be read."));
}

// An empty result means either that the line has another key or that its value is blank; callers
// treat both as absent. Trailing spaces and carriage returns go, so "issuer: Test \r" gives "Test"
// and files with "\r\n" line ends work.
std::string field_of(std::string_view line, std::string_view key) {
    if (line.substr(0, key.size()) != key) return std::string();
    std::string value(line.substr(key.size()));
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    return value;
}

// A holder of the fixture's names; null with a .NET exception when the bytes
// are no test certificate or the password is not its own.
Result holder_of(std::string_view bytes, const c::PyStrView* password) {
    std::vector<std::string_view> lines;
    // The bound is inclusive, so empty input still yields one empty line and input ending in a
    // newline yields a last empty one. Stepping to end + 1 passes the newline and, on the last
    // line, ends the loop.
    for (std::size_t at = 0; at <= bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        lines.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    auto holder = std::make_shared<CertificateObject>();
    std::string digest;
    // Compares a prefix, so a carriage return after the magic text does no harm.
    if (lines.empty() || lines[0].substr(0, kCertificateMagic.size()) != kCertificateMagic) {
        raise_unreadable();
        return handle_result(nullptr);
    }
    for (std::string_view line : lines) {
        // Lines may come in any order, unknown lines are ignored, and a repeated key takes its
        // last value that is not blank.
        if (std::string v = field_of(line, "subject: "); !v.empty()) holder->subject = v;
        if (std::string v = field_of(line, "issuer: "); !v.empty()) holder->issuer = v;
        if (std::string v = field_of(line, "password: "); !v.empty()) digest = v;
    }
    // The subject and the password digest are required; a missing issuer is accepted and stays
    // empty.
    if (holder->subject.empty() || digest.empty()) {
        raise_unreadable();
        return handle_result(nullptr);
    }
    // Checked after the format, so unreadable data is reported as such whatever password came with
    // it.
    if (password_digest(password) != digest) {
        raise("System.Security.Cryptography.CryptographicException",
              std::string("The specified network password is not correct."));
        return handle_result(nullptr);
    }
    // Covers the whole fixture, the password line included, so two certificates with equal names
    // but different passwords get different thumbprints.
    holder->thumbprint = hex64(digest64(bytes));
    return handle_result(std::move(holder));
}

// create(cert_bytes, password)
const Impls create_from_bytes{{"CertificateHolder::call_000_Create"}, [](const Call& call) {
                                  const c::BytesView* view = call[0].bytes;
                                  // A view without data counts as a null argument and is refused
                                  // here, before a string_view is built on its pointer.
                                  if (view == nullptr || view->data == nullptr) {
                                      raise_null_argument("certBytes");
                                      return handle_result(nullptr);
                                  }
                                  const std::string_view bytes(reinterpret_cast<const char*>(view->data),
                                                               static_cast<std::size_t>(view->length));
                                  return holder_of(bytes, call[1].str);
                              }};

// create(file_name, password), create(file_name, password, alias)
const Impls create_from_file{{"CertificateHolder::call_001_Create", "CertificateHolder::call_002_Create"},
                             [](const Call& call) {
                                 // Both overloads end here; the alias of the longer one is not
                                 // read. When reading fails, the null handle goes back without a
                                 // look at the password.
                                 std::string bytes;
                                 if (!read_whole_file(call[0].str, bytes)) return handle_result(nullptr);
                                 return holder_of(bytes, call[1].str);
                             }};

const Impls certificate{{"CertificateHolder::get_Certificate"}, [](const Call& call) {
                            auto holder = self_model<CertificateObject>(call);
                            if (!holder) return neutral(call);
                            // The certificate is represented by its subject name, as UTF-16 text.
                            return text_result(utf16_of_utf8(holder->subject));
                        }};

// ---- signed files ---------------------------------------------------------------------------

struct Record {
    // The fields of one signature line in decoded form; value holds the 16 hexadecimal digits as
    // text, not the number.
    std::string subject, issuer, thumbprint, comments, value;
    int64_t sign_time = 0;
};

struct Signed {
    // A view into the data given to parse(), not a copy: that data must stay alive and unchanged
    // while content is in use. The records own their strings.
    std::string_view content;
    std::vector<Record> records;
};

// Continues the content's digest with the thumbprint, which equals digesting the content followed
// by the thumbprint. sign() stores the result and signature_of() recomputes it, so both must go
// through here.
std::string signature_value(std::string_view content, const std::string& thumbprint) {
    return hex64(digest64(thumbprint, digest64(content)));
}

// Gives one field more than there are separators and keeps empty ones, so a signature without
// issuer or comments still has its other fields in their places.
std::vector<std::string> split_fields(const std::string& text) {
    std::vector<std::string> out(1);
    for (char ch : text) {
        if (ch == '\x1f') {
            out.emplace_back();
        } else {
            out.back() += ch;
        }
    }
    return out;
}

// Cuts the data at the first record and decodes what follows line by line. Data without a record
// is content as a whole, with an empty record list.
Signed parse(std::string_view data) {
    Signed out;
    // The newline before the first record belongs to the separator, not to the content. In "abc",
    // newline, record, the match is at 3 and the content is "abc", exactly what was signed.
    std::size_t at = data.find("\n" + std::string(kRecord));
    out.content = data.substr(0, at == std::string_view::npos ? data.size() : at);
    if (at == std::string_view::npos) return out;
    // Steps over that newline, so that the first line read begins with the record prefix.
    ++at;
    while (at < data.size()) {
        std::size_t end = data.find('\n', at);
        if (end == std::string_view::npos) end = data.size();
        const std::string_view line = data.substr(at, end - at);
        at = end + 1;
        std::string fields;
        // A line with another prefix or with bad hexadecimal digits is passed over without an
        // error, and reading goes on with the next line.
        if (line.substr(0, kRecord.size()) != kRecord || !unhex(line.substr(kRecord.size()), fields)) continue;
        std::vector<std::string> f = split_fields(fields);
        // Six is the number of fields that record_line() joins; the indexes below rely on this
        // check.
        if (f.size() != 6) continue;
        Record r;
        r.subject = f[0];
        r.issuer = f[1];
        r.thumbprint = f[2];
        r.comments = f[3];
        // Text that does not start with a number gives 0.
        r.sign_time = std::strtoll(f[4].c_str(), nullptr, 10);
        r.value = f[5];
        out.records.push_back(std::move(r));
    }
    return out;
}

// The field order must match the indexes in parse(). Hexadecimal form keeps a line break inside
// the comments from ending the record line.
std::string record_line(const Record& r) {
    const std::string fields = r.subject + '\x1f' + r.issuer + '\x1f' + r.thumbprint + '\x1f' + r.comments + '\x1f' +
                               std::to_string(r.sign_time) + '\x1f' + r.value;
    return std::string(kRecord) + hex(fields) + "\n";
}

// The bytes of the source (a file name or a stream argument).
bool read_source(const Arg& source, bool stream, std::string& out) {
    return stream ? read_whole_stream(source, out) : read_whole_file(source.str, out);
}

bool write_target(const Arg& target, bool stream, const std::string& data) {
    return stream ? write_whole_stream(target, data) : write_whole_file(target.str, data);
}

// Serves the file and the stream overloads. The result is void on success and failure alike, so a
// failure reaches the caller through the raised exception.
Result sign(const Call& call, bool stream) {
    std::shared_ptr<CertificateObject> holder;
    if (!arg_as(call[2], holder, kHolderName)) return void_result();
    if (!holder) {
        raise_null_argument("certHolder");
        return void_result();
    }
    Record r;
    r.subject = holder->subject;
    r.issuer = holder->issuer;
    r.thumbprint = holder->thumbprint;
    // The options are optional. A property that is missing or of another kind leaves the default:
    // empty comments, sign time 0.
    if (call.count > 3) {
        ObjectPtr options;
        if (!arg_object(call[3], options)) return void_result();
        if (PropertyBag* bag = properties_of(options)) {
            if (const Value* v = bag->find("Comments"); v && v->kind == Value::Kind::kText) r.comments = utf8_of(v->text);
            if (const Value* v = bag->find("SignTime"); v && v->kind == Value::Kind::kInt) r.sign_time = v->integer;
        }
    }
    std::string data;
    // The source is in memory as a whole before the target is opened, so both may name the same
    // file.
    if (!read_source(call[0], stream, data)) return void_result();
    const Signed source = parse(data);
    // Only the content is digested, not the earlier records, so adding a signature leaves the
    // earlier ones valid.
    r.value = signature_value(source.content, r.thumbprint);
    std::string out(source.content);
    // Written even when the content is empty or already ends in a newline, because parse() takes
    // exactly one newline away again. Content "abc\n" is thus followed by two newlines and comes
    // back as "abc\n".
    out += '\n';
    // Earlier records are encoded anew from their decoded fields and keep their order; the new one
    // goes last.
    for (const Record& old : source.records) out += record_line(old);
    out += record_line(r);
    write_target(call[1], stream, out);
    return void_result();
}

const Impls sign_streams{{"DigitalSignatureUtil::call_000_Sign", "DigitalSignatureUtil::call_002_Sign"},
                         [](const Call& call) { return sign(call, true); }};
const Impls sign_files{{"DigitalSignatureUtil::call_001_Sign", "DigitalSignatureUtil::call_003_Sign"},
                       [](const Call& call) { return sign(call, false); }};

Result remove_all(const Call& call, bool stream) {
    std::string data;
    if (!read_source(call[0], stream, data)) return void_result();
    // The content is copied into a string of its own for the writer. A source without signatures
    // comes out unchanged.
    write_target(call[1], stream, std::string(parse(data).content));
    return void_result();
}

const Impls remove_files{{"DigitalSignatureUtil::call_000_RemoveAllSignatures"},
                         [](const Call& call) { return remove_all(call, false); }};
const Impls remove_streams{{"DigitalSignatureUtil::call_001_RemoveAllSignatures"},
                           [](const Call& call) { return remove_all(call, true); }};

// Turns a record into the property object that callers see. The strings are copied, so the object
// does not depend on the loaded data.
ObjectPtr signature_of(const Record& r, std::string_view content) {
    auto signature = std::make_shared<ModelObject>(kSignatureName);
    PropertyBag& bag = signature->bag();
    bag.set("SignatureType", Value::of_int(kXmlDsig));
    bag.set("SignTime", Value::of_int(r.sign_time));
    bag.set("Comments", Value::of_text(utf16_of_utf8(r.comments)));
    bag.set("SubjectName", Value::of_text(utf16_of_utf8(r.subject)));
    bag.set("IssuerName", Value::of_text(utf16_of_utf8(r.issuer)));
    // Decided once, at loading: later changes to the file do not alter it. get_IsValid of the
    // collection reads this number.
    bag.set("IsValid", Value::of_int(signature_value(content, r.thumbprint) == r.value ? 1 : 0));
    Value value;
    value.kind = Value::Kind::kBytes;
    // The bytes are the characters of the hexadecimal text, 16 for a record written by sign(), not
    // the 8 bytes of the digest.
    value.bytes.assign(r.value.begin(), r.value.end());
    bag.set("SignatureValue", std::move(value));
    auto holder = std::make_shared<CertificateObject>();
    holder->subject = r.subject;
    holder->issuer = r.issuer;
    holder->thumbprint = r.thumbprint;
    bag.set("CertificateHolder", Value::of_object(std::move(holder)));
    return signature;
}

// Unsigned data gives an empty collection; a source that cannot be read gives a null handle.
Result load(const Call& call, bool stream) {
    std::string data;
    if (!read_source(call[0], stream, data)) return handle_result(nullptr);
    const Signed source = parse(data);
    auto list = std::make_shared<ObjectList>(kCollectionName);
    // The content view points into data, which lives until the function returns.
    for (const Record& r : source.records) list->objects.push_back(signature_of(r, source.content));
    return handle_result(std::move(list));
}

const Impls load_file{{"DigitalSignatureUtil::call_000_LoadSignatures"},
                      [](const Call& call) { return load(call, false); }};
const Impls load_stream{{"DigitalSignatureUtil::call_001_LoadSignatures"},
                        [](const Call& call) { return load(call, true); }};

// ---- the collection -----------------------------------------------------------------------------

const Impls new_collection{{"DigitalSignatureCollection::ctor_000_DigitalSignatureCollection"},
                           [](const Call&) { return handle_result(std::make_shared<ObjectList>(kCollectionName)); }};

// The stand-in's documents are never signed in memory: an empty collection.
const Impls document_signatures{{"Document::get_DigitalSignatures"},
                                [](const Call&) { return handle_result(std::make_shared<ObjectList>(kCollectionName)); }};

// An empty collection is not valid, and the first invalid signature settles the answer. An item
// without properties counts as invalid.
const Impls collection_valid{{"DigitalSignatureCollection::get_IsValid"}, [](const Call& call) {
                                 auto list = self_model<ObjectList>(call);
                                 if (!list || list->objects.empty()) return int_result(0);
                                 for (const ObjectPtr& item : list->objects) {
                                     PropertyBag* bag = properties_of(item);
                                     if (bag == nullptr || bag->get("IsValid").as_int() == 0) return int_result(0);
                                 }
                                 return int_result(1);
                             }};

const Impls collection_count{{"DigitalSignatureCollection::get_Count"}, [](const Call& call) {
                                 auto list = self_model<ObjectList>(call);
                                 // Without a collection behind the handle the count is 0.
                                 return int_result(list ? static_cast<int32_t>(list->objects.size()) : 0);
                             }};

const Impls collection_item{{"DigitalSignatureCollection::btp_SqGetItem"}, [](const Call& call) {
                                auto list = self_model<ObjectList>(call);
                                // Without a collection an empty vector stands in, so item_result()
                                // deals with the index in that case too.
                                return item_result(list ? list->objects : std::vector<ObjectPtr>{}, call[0].i32);
                            }};

}  // namespace
}  // namespace standin::interop::model
