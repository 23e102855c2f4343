"""Loading: a protected plain-text file opened with load options, its
encoding and language preferences given, and a callback that follows the
load's progress."""
import os
import tempfile

import ardvel.inkmere as aw
from ardvel.inkmere import loading


class Progress(loading.IDocumentLoadingCallback):
    def __init__(self):
        self.seen = []

    def notify(self, args):
        self.seen.append(args.estimated_progress)


def main():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "letter.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("%%password secret\nDear reader,\nthis letter was protected.\n")

        options = loading.TxtLoadOptions()
        options.password = "secret"
        options.encoding = "utf-8"
        options.language_preferences.add_editing_language(loading.EditingLanguage.ENGLISH_UK)
        progress = Progress()
        options.progress_callback = progress

        doc = aw.Document(path, options)
        print(doc.get_text().strip().replace("\r", "\n"))
        print("progress:", ["%.2f" % p for p in progress.seen])

        try:
            aw.Document(path, loading.LoadOptions("wrong"))
        except RuntimeError as e:
            print("wrong password:", str(e).split(":")[0])


if __name__ == "__main__":
    main()
