"""A small file system mounted on a folder, for a test that fills it: a tmpfs,
or ext4 in an image file. Mounting needs root (and CAP_SYS_ADMIN); where it
cannot be done, mount() says why."""

import os
import subprocess


def _run(command):
    """The command's exit status and what it printed; 127 when it is missing."""
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    except OSError as error:
        return 127, str(error)
    return done.returncode, done.stdout.strip()


class SmallDisk:
    def __init__(self, folder, kind, size, image):
        """A file system of `kind` ("tmpfs" or "ext4") and about `size` bytes
        for `folder`; an ext4 lives in the file `image`."""
        self.folder = folder
        self.kind = kind
        self.size = size
        self.image = image
        self.mounted = False

    def mount(self):
        """None once mounted and empty, else why it cannot be."""
        if self.kind == "tmpfs":
            command = ["mount", "-t", "tmpfs", "-o", "size=%d,mode=0755" % self.size,
                       "ostrelin-e2e", self.folder]
        else:
            with open(self.image, "wb") as disk:
                disk.truncate(self.size)
            code, said = _run(["mkfs.ext4", "-q", "-F", "-O", "^has_journal", "-E",
                               "root_owner=%d:%d" % (os.getuid(), os.getgid()), self.image])
            if code != 0:
                return "no ext4 image here: " + said
            command = ["mount", "-o", "loop", self.image, self.folder]
        code, said = _run(command)
        if code != 0:
            return "cannot mount a %s here (root and CAP_SYS_ADMIN needed): %s" % (self.kind, said)
        self.mounted = True
        if self.kind == "ext4":
            os.rmdir(os.path.join(self.folder, "lost+found"))
        return None

    def unmount(self):
        if self.mounted:
            subprocess.run(["umount", self.folder], check=True)
            self.mounted = False
