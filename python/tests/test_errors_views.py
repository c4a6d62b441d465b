"""Errors carry the library's code and meaning; closed handles refuse; views
handed out are released at the next take, push or close."""

import pytest

import framesift


def test_errors_carry_code_meaning_and_operation(samples, archive, tmp_path):
    cases = [
        (lambda: framesift.open(tmp_path / "missing.jxmf"), framesift.FileMissing, -13, "FSX_CreateFile"),
        # No format in the first 128 KiB: refused at open(), as the tool refuses it.
        (lambda: framesift.open(archive / "sub" / "noise.bin"), framesift.FormatNotRecognised, -20, "FSX_InputData"),
        (lambda: framesift.open(archive / "sub" / "empty.bin"), framesift.FramesiftError, -12, "FSX_CreateFile"),
        (lambda: framesift.Stream().push((archive / "sub" / "noise.bin").read_bytes()),
         framesift.FormatNotRecognised, -20, "FSX_InputData"),
    ]
    for call, kind, code, operation in cases:
        with pytest.raises(kind) as e:
            call()
        assert (e.value.code, e.value.operation) == (code, operation)
        assert e.value.meaning == framesift.errors.MEANINGS[code]


def test_a_stream_recognises_the_format_after_refused_bytes(samples, archive):
    with framesift.Stream() as s:
        with pytest.raises(framesift.FormatNotRecognised):
            s.push((archive / "sub" / "noise.bin").read_bytes())
        data = (samples / "jxmf-clean.jxmf").read_bytes()
        s.push(data)
        first = next(s.frames())
        assert first.offset == 5000 and first.kind == "key"  # offsets count the refused bytes


def test_closed_handles_refuse(samples):
    rec = framesift.open(samples / "jxmf-clean.jxmf")
    frames = rec.frames()
    next(frames)
    rec.close()
    assert rec.closed
    for call in (lambda: next(frames), rec.frames, rec.index):
        with pytest.raises(framesift.HandleClosed) as e:
            call()
        assert e.value.code == -17
    rec.close()  # twice is harmless
    with framesift.Stream() as s:
        pass
    with pytest.raises(framesift.HandleClosed):
        s.push(b"JXMF")


def test_views_are_released_at_the_next_take_push_and_close(samples):
    data = (samples / "jxmf-clean.jxmf").read_bytes()
    with framesift.open(samples / "jxmf-clean.jxmf") as rec:
        copy = next(rec.frames()).payload
        frames = rec.frames(view=True)
        a = next(frames)
        assert a.payload == copy and a.payload[0] == copy[0] and a.payload.readonly and copy in data
        b = next(frames)
        with pytest.raises(ValueError):
            bytes(a.payload)
        kept = b.payload[10:20]  # a slice the caller made: the package cannot release it
        rec.frames()  # a new parse ends the loop before it
        with pytest.raises(ValueError):
            len(b.payload)
        assert next(frames, None) is None
        assert isinstance(kept, memoryview)
        c = next(rec.frames(view=True))
    with pytest.raises(ValueError):
        c.payload.tobytes()
    with framesift.Stream() as s:
        s.push(data[:20000])
        v = next(s.frames(view=True))
        s.push(data[20000:])
        with pytest.raises(ValueError):
            v.payload[0]
    assert copy == next(framesift.open(samples / "jxmf-clean.jxmf").frames()).payload  # copies stay
