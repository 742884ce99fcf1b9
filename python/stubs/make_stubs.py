"""Writes the extension's type stubs: the template with the record and
channel members filled in from the field catalogue of the built module.

    make_stubs.py TEMPLATE OUTPUT      (with the built package on PYTHONPATH)
"""

import sys

from zrcomm import _zrcomm


def members(scope: str, owner: type) -> str:
    lines = []
    seen = set()
    for field in _zrcomm.fields():
        if field.scope != scope or field.member is None or field.member in seen:
            continue
        seen.add(field.member)
        doc = getattr(owner, field.member).__doc__ or ""
        lines.append(f"    {field.member}: {field.python_type}")
        lines.append(f'    """{doc.strip()}"""')
    return "\n".join(lines)


def main() -> None:
    template, output = sys.argv[1], sys.argv[2]
    with open(template, encoding="utf-8") as source:
        text = source.read()
    text = text.replace("    # @RECORD_MEMBERS@", members("request", _zrcomm.Record))
    text = text.replace("    # @CHANNEL_MEMBERS@", members("channel", _zrcomm.Channel))
    with open(output, "w", encoding="utf-8") as target:
        target.write(text)


if __name__ == "__main__":
    main()
