/*
 * Keeps one flat list of collision primitives and markers and moves it to and from memory, streams
 * and files. The adders end in Append, which fills the fields a shape has no use for with zeros or
 * the identity. Saving runs through SaveToStream and loading through LoadFromStream; the methods
 * around them only add or take off the framing, which is tag plus length for a shape file and
 * length alone for an open handle. A load gathers its records in a local array, so the list is
 * replaced only after the last check has passed.
 */
#include "graphics/PhysShapeModel.h"

#include <cstring>
#include <memory>
#include <string>

#include "engine/FileManager.h"
#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "engine/math/MatrixOps.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"

namespace {

const D3DXVECTOR3 kZero(0.0f, 0.0f, 0.0f);

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    MakeIdentityMatrix(m);
    return m;
}

// The smallest record: its type and its extra-byte count.
constexpr int kMinRecordBytes = 8;
// 9 tag bytes and a 4-byte length make 13, so the length stands at offset 9 and the stream begins
// at offset 13.
constexpr int kHeaderBytes = 13;  // tag + length

}  // namespace

IInterface* CreatePhysShapeModel() { return new CPhysShapeModel; }

void CPhysShapeModel::Append(int type, float value, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                             const D3DXVECTOR3& size, const D3DXMATRIX& matrix) {
    // The braces fill SPhysShape by position, so a change in the order of its fields must be made
    // here and in LoadFromStream too.
    m_Shapes.Add(SPhysShape{type, value, a, b, size, matrix});
}

void CPhysShapeModel::AddSphere(float radius, const D3DXVECTOR3& centre) {
    Append(PHYS_SHAPE_SPHERE, radius, centre, kZero, kZero, Identity());
}

void CPhysShapeModel::AddCapsule(float radius, const D3DXVECTOR3& end1, const D3DXVECTOR3& end2) {
    Append(PHYS_SHAPE_CAPSULE, radius, end1, end2, kZero, Identity());
}

void CPhysShapeModel::AddBox(const D3DXVECTOR3& halfSize, const D3DXMATRIX& matrix) {
    Append(PHYS_SHAPE_BOX, 0.0f, kZero, kZero, halfSize, matrix);
}

void CPhysShapeModel::AddMarker(float value, const D3DXVECTOR3& point1, const D3DXVECTOR3& point2) {
    Append(PHYS_SHAPE_MARKER, value, point1, point2, kZero, Identity());
}

void CPhysShapeModel::Clear() {
    while (m_Shapes.GetCount() > 0) m_Shapes.RemoveAt(m_Shapes.GetCount() - 1);
}

int CPhysShapeModel::GetMarkerCount() {
    int count = 0;
    for (const SPhysShape& s : m_Shapes)
        if (s.type == PHYS_SHAPE_MARKER) ++count;
    return count;
}

// Counts i down over the markers alone. With sphere, marker A, box, marker B and i = 1, A brings i
// to 0 and B is returned. The outputs are written only on a match, so on false they keep the
// caller's values.
bool CPhysShapeModel::GetMarker(int i, float& value, D3DXVECTOR3& point1, D3DXVECTOR3& point2) {
    for (const SPhysShape& s : m_Shapes) {
        if (s.type != PHYS_SHAPE_MARKER) continue;
        if (i-- > 0) continue;
        value = s.value;
        point1 = s.a;
        point2 = s.b;
        return true;
    }
    return false;
}

// ---- streams ----

void CPhysShapeModel::SaveToStream(CMemoryStream& stream) {
    XTRY
    const std::int32_t zero = 0;
    // The count comes first because the reader sizes its loop by it. A list of one sphere takes 4
    // bytes of count, 4 + 4 + 12 + 4 for the record and 4 at the end, 32 in all.
    stream.WriteValue<std::int32_t>(m_Shapes.GetCount());
    for (const SPhysShape& s : m_Shapes) {
        stream.WriteValue<std::int32_t>(s.type);
        switch (s.type) {
        case PHYS_SHAPE_SPHERE:
            stream.WriteValue(s.value);
            stream.WriteValue(s.a);
            break;
        case PHYS_SHAPE_CAPSULE:
        case PHYS_SHAPE_MARKER:
            stream.WriteValue(s.value);
            stream.WriteValue(s.a);
            stream.WriteValue(s.b);
            break;
        case PHYS_SHAPE_BOX:
            stream.WriteValue(s.halfSize);
            stream.WriteValue(s.matrix);
            break;
        default: break;
        }
        // No extra bytes are written, but the count must be there: skipExtra reads one after each
        // record and one after the list.
        stream.WriteValue(zero);
    }
    stream.WriteValue(zero);
    XCATCH("CPhysShapeModel::SaveToStream")
}

bool CPhysShapeModel::LoadFromStream(CMemoryStream& stream) {
    XTRY
    Clear();
    std::int32_t count = 0;
    if (!stream.ReadCount(count, kMinRecordBytes)) {
        g_Log.Error("CPhysShapeModel::LoadFromStream damaged record count");
        return false;
    }
    // Records gather here and not in m_Shapes, so a stream that breaks off in the middle leaves
    // the cleared list and not half of a shape set.
    CXArray<SPhysShape> loaded(count, 4);
    // A later writer may append fields to a record or to the list: a positive extra-byte
    // count is skipped.
    auto skipExtra = [&stream]() {
        std::int32_t extra = 0;
        if (!stream.ReadChecked(extra)) return false;
        return extra <= 0 || stream.SkipChecked(extra);
    };
    for (int i = 0; i < count; ++i) {
        // The fields start as the adders would leave them, since a record carries only the ones
        // its type uses.
        SPhysShape s{0, 0.0f, kZero, kZero, kZero, Identity()};
        bool ok = stream.ReadChecked(s.type);
        switch (s.type) {
        case PHYS_SHAPE_SPHERE: ok = ok && stream.ReadChecked(s.value) && stream.ReadChecked(s.a); break;
        case PHYS_SHAPE_CAPSULE:
        case PHYS_SHAPE_MARKER:
            ok = ok && stream.ReadChecked(s.value) && stream.ReadChecked(s.a) && stream.ReadChecked(s.b);
            break;
        case PHYS_SHAPE_BOX: ok = ok && stream.ReadChecked(s.halfSize) && stream.ReadChecked(s.matrix); break;
        // An unknown type reads no fields of its own. Its record is still kept, and its content
        // must be covered by the extra-byte count for the next record to be found.
        default: break;
        }
        if (!ok || !skipExtra()) {
            g_Log.Error("CPhysShapeModel::LoadFromStream record %d of %d is cut short", i, count);
            return false;
        }
        loaded.Add(s);
    }
    if (!skipExtra()) {
        g_Log.Error("CPhysShapeModel::LoadFromStream the list's end is cut short");
        return false;
    }
    m_Shapes = std::move(loaded);
    return true;
    XCATCH("CPhysShapeModel::LoadFromStream")
}

bool CPhysShapeModel::LoadFromBytes(const void* data, int size) {
    XTRY
    if (size < kHeaderBytes) {
        g_Log.Error("CPhysShapeModel::LoadFromBytes file of %d bytes has no header", size);
        return false;
    }
    std::int32_t length = 0;
    // Copied byte by byte, as offset 9 is not aligned for a 32-bit read.
    std::memcpy(&length, static_cast<const std::uint8_t*>(data) + 9, 4);
    // The stored length must fit the file: a larger one would read past it.
    if (length < 0 || length > size - kHeaderBytes) {
        g_Log.Error("CPhysShapeModel::LoadFromBytes length %d does not fit a file of %d bytes", length, size);
        return false;
    }
    CMemoryStream stream;
    stream.AttachRead(static_cast<const std::uint8_t*>(data) + kHeaderBytes, length);
    return LoadFromStream(stream);
    XCATCH("CPhysShapeModel::LoadFromBytes")
}

bool CPhysShapeModel::LoadFromFileHandle(IFileHandler* file) {
    XTRY
    if (!file) return false;
    std::int32_t length = 0;
    if (file->Read(&length, 4) != 4) {
        g_Log.Error("CPhysShapeModel::LoadFromFileHandle no length");
        return false;
    }
    const int left = file->GetLength() - file->Tell();
    // Checked before the buffer is allocated, so a damaged length cannot ask for more memory than
    // the file has bytes left. Up to this point the list is untouched.
    if (length < 0 || length > left) {
        g_Log.Error("CPhysShapeModel::LoadFromFileHandle length %d does not fit the %d bytes left", length, left);
        return false;
    }
    // A length of 0 still gets one byte. The buffer is declared before the stream and so is
    // destroyed after it.
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[length > 0 ? length : 1]);
    if (file->Read(bytes.get(), length) != length) {
        g_Log.Error("CPhysShapeModel::LoadFromFileHandle short read");
        return false;
    }
    CMemoryStream stream;
    stream.AttachRead(bytes.get(), length);
    return LoadFromStream(stream);
    XCATCH("CPhysShapeModel::LoadFromFileHandle")
}

bool CPhysShapeModel::LoadFromFile(const char* path) {
    XTRY
    std::FILE* f = platform::OpenFile(path, "rb");
    if (!f) return false;
    std::string bytes;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.append(chunk, n);
    std::fclose(f);
    // LoadFromBytes takes the size as an int, and a larger value would not survive the cast below.
    if (bytes.size() > 0x7FFFFFFF) {
        g_Log.Error("CPhysShapeModel::LoadFromFile %s is too large", path);
        return false;
    }
    const bool ok = LoadFromBytes(bytes.data(), static_cast<int>(bytes.size()));
    if (!ok) g_Log.Error("CPhysShapeModel::LoadFromFile Can`t load %s", path);
    return ok;
    XCATCH("CPhysShapeModel::LoadFromFile")
}

void CPhysShapeModel::SaveToBytes(CMemoryStream& out) {
    XTRY
    CMemoryStream body;
    // The body is written to its own stream first, because its length has to stand in front of it.
    SaveToStream(body);
    out.Write(kFileTag, 9);
    out.WriteValue<std::int32_t>(body.GetPosition());
    out.Write(body.GetData(), body.GetPosition());
    XCATCH("CPhysShapeModel::SaveToBytes")
}

// The counterpart of LoadFromFileHandle: length and stream without the file tag. The caller's file
// is left open, placed behind the written bytes.
bool CPhysShapeModel::SaveToFileHandle(std::FILE* file) {
    XTRY
    if (!file) return false;
    CMemoryStream body;
    SaveToStream(body);
    const std::int32_t length = body.GetPosition();
    return std::fwrite(&length, 4, 1, file) == 1 &&
           std::fwrite(body.GetData(), 1, static_cast<std::size_t>(length), file) == static_cast<std::size_t>(length);
    XCATCH("CPhysShapeModel::SaveToFileHandle")
}

bool CPhysShapeModel::SaveToFile(const char* path) {
    XTRY
    CMemoryStream bytes;
    SaveToBytes(bytes);
    return platform::WriteFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetPosition()));
    XCATCH("CPhysShapeModel::SaveToFile()")
}
