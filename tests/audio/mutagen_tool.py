"""What the audio tests ask of mutagen, an MPEG and tag library written by others.

  info FILE...      per file one line: version layer kbit/s Hz channels mode protected
  id3v2-size FILE   the length of the file's ID3v2 tag with its header (0 for none)
  read-v1 FILE      the file's last 128 bytes as mutagen's ID3v1 parser reads them:
                    title, artist, album, year, comment (Latin-1 in hex) and the
                    genre number (255 for none), one a line
  write-v1 FILE TITLE ARTIST ALBUM YEAR COMMENT GENRE
                    text in hex of Latin-1; saves the fields with an ID3v1 tag
  genres            the first 80 names of mutagen's genre list, one a line
"""
import sys

from mutagen.id3 import COMM, ID3, TALB, TCON, TDRC, TIT2, TPE1, ParseID3v1
from mutagen.id3 import ID3NoHeaderError
from mutagen.mp3 import MP3


def info(paths):
    for path in paths:
        i = MP3(path).info
        print(f"{i.version:g} {i.layer} {i.bitrate // 1000} {i.sample_rate} {i.channels} {i.mode} {int(i.protected)}")


def id3v2_size(path):
    try:
        print(ID3(path, load_v1=False).size)
    except ID3NoHeaderError:
        print(0)


def read_v1(path):
    with open(path, "rb") as f:
        f.seek(-128, 2)
        frames = ParseID3v1(f.read(128)) or {}

    def text(frame_id):
        return str(frames[frame_id].text[0]) if frame_id in frames else ""

    for frame_id in ("TIT2", "TPE1", "TALB", "TDRC", "COMM"):
        print(text(frame_id).encode("latin-1").hex())
    print(text("TCON") or 255)


def write_v1(path, title, artist, album, year, comment, genre):
    fields = [bytes.fromhex(field).decode("latin-1") for field in (title, artist, album, year, comment)]
    tags = ID3()
    for frame, value in zip((TIT2, TPE1, TALB, TDRC), fields):
        if value:
            tags.add(frame(encoding=0, text=value))
    if fields[4]:
        # mutagen's ID3v1 writer takes the comment only from a frame filed
        # under the bare key "COMM"; add() would file it as "COMM::eng".
        tags["COMM"] = COMM(encoding=0, lang="eng", desc="", text=fields[4])
    if int(genre) != 255:
        tags.add(TCON(encoding=0, text=genre))
    tags.save(path, v1=2)


def genres():
    for name in TCON.GENRES[:80]:
        print(name)


def main(command, *args):
    {"info": lambda *paths: info(paths), "id3v2-size": id3v2_size, "read-v1": read_v1, "write-v1": write_v1,
     "genres": genres}[command](*args)


if __name__ == "__main__":
    main(*sys.argv[1:])
