"""IVS analytics frames: the objects and table the sample writer put in
(17 with 4 points and type byte 1, 18 with 2 points and type byte 2, list
byte 1; table entries 0x01020304 and 0x0A0B0C0D), as the tool shows them too."""

import framesift
from conftest import tool_json_lines


def test_objects_and_table(samples):
    path = samples / "jxmf-clean.jxmf"
    with framesift.open(path) as rec:
        ivs_frames = list(rec.frames(kind="ivs"))
    assert len(ivs_frames) == 1
    ivs = ivs_frames[0].ivs
    points = lambda n: tuple((10 + i, 11 + i, 12 + i, 13 + i) for i in range(n))  # noqa: E731
    assert ivs.objects == (framesift.IvsObject(17, 1, 4, points(4)), framesift.IvsObject(18, 1, 2, points(2)))
    assert ivs.objects_ex == (framesift.IvsObjectEx(17, 1, 4, points(4), 1, 0, 1),
                              framesift.IvsObjectEx(18, 1, 2, points(2), 2, 1, 1))
    assert ivs.table == framesift.IvsTable((0x01020304, 0x0A0B0C0D))
    assert (ivs.objects_result, ivs.objects_ex_result, ivs.table_result) == (2, 2 * 232, 0)
    shown = tool_json_lines("frames", "--ivs", "--json", path)[0]["ivs"]
    assert [(o["id"], o["object_type"], tuple(map(tuple, o["points"]))) for o in shown["objects"]] == \
        [(o.object_id, o.object_type, o.points) for o in ivs.objects_ex]
    assert tuple(shown["table"]) == ivs.table.entries


def test_decoded_while_in_place_and_kept(samples):
    # Decoded when taken: still there after every later frame, from a stream too.
    data = (samples / "jxmf-clean.jxmf").read_bytes()
    with framesift.Stream() as s:
        s.push(data)
        kept = [f for f in s.frames(view=True) if f.kind == "ivs"]
        s.push(b"\0" * 100)
    assert kept[0].ivs.objects[0].object_id == 17
    assert all(f.ivs is None for f in framesift.open(samples / "jxmf-clean.jxmf").frames(kind="video"))
