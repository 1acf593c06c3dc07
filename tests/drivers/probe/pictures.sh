# Sourced by the probe test scripts that judge pictures against ffmpeg's.

# luma_psnr YUY2 SIZE FORMAT FILE
# The luma PSNR in dB ("inf" when equal) of raw YUY2 pictures of SIZE against FILE, read as FORMAT
# and decoded by ffmpeg, picture for picture.
luma_psnr() {
    ffmpeg -nostdin -v info -f rawvideo -pix_fmt yuyv422 -s "$2" -i "$1" \
        -f "$3" -i "$4" \
        -lavfi "[0:v]format=gray,setpts=N/TB/25[a];[1:v]format=gray,setpts=N/TB/25[b];[a][b]psnr" -f null - 2>&1 |
        sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1
}

# expect_decoded FILE SIZE FRAMES FORMAT
# fw-probe decodes FILE (of FORMAT) into FILE.yuv: FRAMES YUY2 pictures of SIZE whose luma is
# within 45 dB of ffmpeg's own decode. Uses `probe`, the fw-probe under test.
expect_decoded() {
    local file=$1 size=$2 frames=$3 format=$4 name
    local width=${size%x*} height=${size#*x}
    name=$(basename "$file")
    "$probe" decode "$file" "$file.yuv"
    local bytes expected=$((width * height * 2 * frames))
    bytes=$(stat -c %s "$file.yuv")
    [ "$bytes" -eq "$expected" ] || { echo "$name: $bytes bytes, expected $expected"; exit 1; }
    local psnr
    psnr=$(luma_psnr "$file.yuv" "$size" "$format" "$file")
    if [ "$psnr" != inf ] && ! awk -v p="$psnr" 'BEGIN { exit !(p > 45) }'; then
        echo "$name: luma PSNR $psnr dB against ffmpeg"
        exit 1
    fi
    echo "$name: $frames frames, luma PSNR $psnr dB"
}
