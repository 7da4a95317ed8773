"""The "ok"/"FAIL" lines of the desktop checks written in Python, and their count of failures."""

failures = 0


def check(label, condition, detail=""):
    global failures
    if condition:
        print("ok   " + label)
    else:
        failures += 1
        print("FAIL " + label + (": " + str(detail) if detail else ""))


def exit_code():
    return 1 if failures else 0
