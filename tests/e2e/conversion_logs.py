"""What a conversion through convert.sh printed, as its work folder keeps it:
the console's copy (stdout.txt) and the run log (run.log), either of which a
run that ended early may not have written. Standard library only."""

import os


def conversion_logs(work):
    text = ""
    for log in ("stdout.txt", "run.log"):
        try:
            with open(os.path.join(work, log), encoding="latin-1") as f:
                text += f.read()
        except OSError:
            pass
    return text
