import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.function.UnaryOperator;

// Writes a class file compiled under a placeholder name again under a binary
// name javac cannot give a class, such as org-example-app-Main: the JVM loads
// a class of that name, and AWT names the windows of the thread it runs after
// it, as plain java names them after the main class.
//
//   ClassRename <in.class> <out.class> <placeholder> <name>
//
// Every constant pool string that holds the placeholder holds the name
// instead (the class, its descriptors, its source file); the rest of the file
// is copied as it is. The placeholder must be a name found nowhere else.
//
//   ClassRename --embed <class> <placeholder> <file>
//
// The string constant that is the placeholder becomes the file's bytes, one
// char each (ISO-8859-1), in the class rewritten in place: the boot class
// carries the class files it defines at run time, which it then reads from no jar.
public final class ClassRename {
    public static void main(String[] args) throws IOException {
        if (args.length == 4 && args[0].equals("--embed")) {
            Path target = Paths.get(args[1]);
            String bytes = new String(Files.readAllBytes(Paths.get(args[3])), StandardCharsets.ISO_8859_1);
            Files.write(target, rewrite(Files.readAllBytes(target), s -> s.equals(args[2]) ? bytes : s, args[2]));
            return;
        }
        if (args.length != 4) {
            System.err.println("usage: ClassRename <in.class> <out.class> <placeholder> <name>\n"
                    + "       ClassRename --embed <class> <placeholder> <file>");
            System.exit(2);
        }
        byte[] in = Files.readAllBytes(Paths.get(args[0]));
        byte[] out = rename(in, args[2], args[3]);
        Path target = Paths.get(args[1]);
        Files.write(target, out);
    }

    static byte[] rename(byte[] classFile, String placeholder, String name) throws IOException {
        return rewrite(classFile, s -> s.replace(placeholder, name), placeholder);
    }

    // The class file with each Utf8 constant as `change` gives it; at least one must change.
    static byte[] rewrite(byte[] classFile, UnaryOperator<String> change, String placeholder) throws IOException {
        DataInputStream in = new DataInputStream(new java.io.ByteArrayInputStream(classFile));
        ByteArrayOutputStream bytes = new ByteArrayOutputStream(classFile.length + 256);
        DataOutputStream out = new DataOutputStream(bytes);
        int magic = in.readInt();
        if (magic != 0xCAFEBABE) {
            throw new IOException("not a class file");
        }
        out.writeInt(magic);
        out.writeShort(in.readUnsignedShort());  // minor
        out.writeShort(in.readUnsignedShort());  // major
        int count = in.readUnsignedShort();
        out.writeShort(count);
        int renamed = 0;
        for (int index = 1; index < count; index++) {
            int tag = in.readUnsignedByte();
            out.writeByte(tag);
            switch (tag) {
                case 1: {  // Utf8, in the class file's own modified UTF-8
                    String s = in.readUTF();
                    String changed = change.apply(s);
                    if (!changed.equals(s)) {
                        renamed++;
                    }
                    // Fails for more than 65535 bytes, which a constant cannot hold.
                    out.writeUTF(changed);
                    break;
                }
                case 7: case 8: case 16: case 19: case 20:  // Class, String, MethodType, Module, Package
                    copy(in, out, 2);
                    break;
                case 15:  // MethodHandle
                    copy(in, out, 3);
                    break;
                case 3: case 4: case 9: case 10: case 11: case 12: case 17: case 18:
                    copy(in, out, 4);
                    break;
                case 5: case 6:  // Long, Double take two entries
                    copy(in, out, 8);
                    index++;
                    break;
                default:
                    throw new IOException("unknown constant pool tag " + tag + " at entry " + index);
            }
        }
        if (renamed == 0) {
            throw new IOException("the class file does not name " + placeholder);
        }
        in.transferTo(out);
        out.flush();
        return bytes.toByteArray();
    }

    private static void copy(DataInputStream in, DataOutputStream out, int length) throws IOException {
        byte[] b = new byte[length];
        in.readFully(b);
        out.write(b);
    }
}
