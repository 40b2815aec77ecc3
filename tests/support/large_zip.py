"""Writes a zip of one member "big" of zeros, with marks in it, as Python's zipfile does with force_zip64.

large_zip.py ARCHIVE stored|deflated SIZE stream|seekable [MARK...]

Each MARK is an offset in the member, where its own value stands in 16 decimal digits. A "stream" is written as to a
pipe, so that the sizes stand only after the data and in the zip64 fields. The archive's zeros are left as a hole.
"""
import sys
import zipfile

CHUNK = 1 << 20


class Sparse:
    """A file that is written only where the bytes are not all zero, and so cannot be sought."""

    def __init__(self, file):
        self.file = file
        self.length = 0

    def write(self, data):
        if data.count(0) != len(data):
            self.file.seek(self.length)
            self.file.write(data)
        self.length += len(data)
        return len(data)

    def flush(self):
        pass


class SeekableSparse(Sparse):
    def tell(self):
        return self.length

    def seek(self, offset, whence=0):
        self.length = offset if whence == 0 else self.length + offset
        return self.length


def member_chunk(start, length, marks):
    chunk = bytearray(length)
    for mark in marks:
        text = b"%016d" % mark
        for i, byte in enumerate(text):
            if start <= mark + i < start + length:
                chunk[mark + i - start] = byte
    return chunk


def main(path, method, size, mode, *marks):
    size = int(size)
    marks = [int(mark) for mark in marks]
    compression = zipfile.ZIP_STORED if method == "stored" else zipfile.ZIP_DEFLATED
    with open(path, "wb") as file:
        out = Sparse(file) if mode == "stream" else SeekableSparse(file)
        with zipfile.ZipFile(out, "w", compression=compression, compresslevel=1) as archive:
            with archive.open("big", "w", force_zip64=True) as member:
                for start in range(0, size, CHUNK):
                    member.write(member_chunk(start, min(CHUNK, size - start), marks))
        file.truncate(out.length)


if __name__ == "__main__":
    main(*sys.argv[1:])
